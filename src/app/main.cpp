// bldc-config: configures a brushless DC motor drive over a serial line.
#include "application.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Application program(app);
    program.show();
    return app.exec();
}
