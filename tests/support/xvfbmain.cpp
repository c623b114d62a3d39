// The main of a test that needs a real X screen: starts Xvfb with the screen
// of XVFB_SCREEN (WxHxDepth), runs the tests on it through Qt's xcb
// platform at the scale XVFB_SCALE, then ends that Xvfb by its process id. Without Xvfb it says so
// and ends with 77, which CTest counts as skipped.
#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int kSkipped = 77;

// Xvfb picks a free display itself and writes its number to the pipe once
// it accepts clients: no guessing, no waiting on a clock.
pid_t startXvfb(const std::string &program, std::string &display)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", XVFB_SCREEN, "-nolisten", "tcp",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (pid > 0 && number.empty()) {
        waitpid(pid, nullptr, 0);
        return -1;
    }
    display = ':' + number;
    return pid;
}

} // namespace

int main(int argc, char **argv)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        std::puts("Xvfb missing (Debian package xvfb): skipped");
        return kSkipped;
    }
    std::string display;
    const pid_t xvfb = startXvfb(program.toStdString(), display);
    if (xvfb < 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_SCALE_FACTOR", XVFB_SCALE);
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return result;
}
