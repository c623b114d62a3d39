#pragma once

#include "appcontext.h"
#include "blockread.h"
#include "linequeue.h"
#include "drivelink.h"
#include "reportfiles.h"

#include <QDialog>
#include <optional>

class FileChooser;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Report...": a parameter file to set beside the drive's values, if the
// user wants one, and the PDF's page size; then where to save. The drive is
// read once (all 32 registers) and the report written from that read, in
// the form the file name's suffix asks for (a name without one becomes a PDF).
class ReportDialog : public QDialog {
public:
    ReportDialog(AppContext context, FileChooser &reportFiles, QWidget *parent = nullptr);

    QLineEdit *compareFile() const { return m_compareFile; }
    QPushButton *chooseButton() const { return m_choose; }
    QComboBox *pageSize() const { return m_page; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *status() const { return m_status; }

private:
    void chooseCompareFile();
    void save();
    void write(const QString &fileName, const std::optional<RegisterBlock> &compare, const QString &compareName);

    AppContext m_context;
    FileChooser &m_reportFiles;
    LineUser m_user;
    BlockRead m_read;
    QLineEdit *m_compareFile;
    QPushButton *m_choose;
    QComboBox *m_page;
    QPushButton *m_save;
    QLabel *m_status;
};
