// The save dialog as a user works it: a filter chosen, a name typed, Save.
#include "dialogfilechooser.h"
#include "filebytes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kFilters = QStringLiteral("*.esp (*.esp);;*.bldc.json (*.bldc.json)");

struct Answer {
    int filter;       // index in the list of types; -1: left as it opened
    QString typed;
    QString asked;    // the replace question, if one came
};

// Runs saveFileName, doing the user's clicks and typing from within the
// dialog's event loop; a question about replacing a file is answered Yes.
QString save(DialogFileChooser &chooser, Answer &answer)
{
    QTimer::singleShot(0, [&answer] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (answer.filter >= 0) {
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            // What a click on the entry does.
            types->setCurrentIndex(answer.filter);
            emit types->activated(answer.filter);
            emit types->textActivated(types->itemText(answer.filter));
        }
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(answer.typed);
        QTimer::singleShot(0, [&answer] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                answer.asked = box->text();
                box->button(QMessageBox::Yes)->click();
            }
        });
        QMetaObject::invokeMethod(dialog, "accept"); // as Save is pressed
    });
    return chooser.saveFileName();
}

TEST(DialogFileChooser, SavesUnderTheSuffixOfTheChosenKindWhenNoneFits)
{
    QTemporaryDir dir;
    writeAll(dir.filePath(QStringLiteral("old.esp")), QByteArray(64, '\0'));
    struct Row {
        const char *name;
        int filter;
        const char *typed;
        const char *saved;
        bool asked; // whether replacing was asked about
    } rows[] = {
        {"the .esp default", -1, "drive1", "drive1.esp", false},
        {"the text kind chosen", 1, "drive1", "drive1.bldc.json", false},
        {"a suffix of a kind offered is kept", 1, "drive1.esp", "drive1.esp", false},
        {"a suffix no kind has gets the chosen one", 1, "drive.v2", "drive.v2.bldc.json", false},
        {"the name with its suffix is the one asked about", 0, "old", "old.esp", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        DialogFileChooser chooser(kFilters);
        Answer answer{r.filter, dir.filePath(QLatin1String(r.typed)), {}};
        EXPECT_EQ(save(chooser, answer).toStdString(), dir.filePath(QLatin1String(r.saved)).toStdString());
        EXPECT_EQ(!answer.asked.isEmpty(), r.asked) << answer.asked.toStdString();
        if (r.asked) {
            EXPECT_TRUE(answer.asked.contains(QLatin1String(r.saved))) << answer.asked.toStdString();
        }
    }
}

} // namespace
