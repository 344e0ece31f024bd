// Times the window's whole-directory command against kirlet-recode -d on the same files, alternating
// them, and prints the medians and their ratio. Not a test: run it through bench/window_bench.sh.
//   kirlet_window_bench KIRLET_RECODE [FILES] [MIB] [ROUNDS]
#include "message_boxes.h"
#include "tform1.h"
#include "ui_tform1.h"

#include "kirlet/recode.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Lines of words made of the source encoding's letters, ended by CR LF.
QByteArray MakeText(qsizetype size) {
    QRandomGenerator random(1988);
    QByteArray text;
    text.reserve(size + 100);
    while (text.size() < size) {
        const int words = random.bounded(1, 13);
        for (int w = 0; w < words; ++w) {
            const int letters = random.bounded(1, 10);
            for (int l = 0; l < letters; ++l) {
                text += char(random.bounded(2) ? 0x80 + random.bounded(0x29) : 0xE0 + random.bounded(0x19));
            }
            text += ' ';
        }
        text += "\r\n";
    }
    text.truncate(size);
    return text;
}

void Empty(const QString& directory) {
    QDir dir(directory);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        dir.remove(name);
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s KIRLET_RECODE [FILES] [MIB] [ROUNDS]\n", argv[0]);
        return 2;
    }
    const QString recode = QString::fromLocal8Bit(argv[1]);
    const int files = argc > 2 ? std::atoi(argv[2]) : 200;
    const int mib = argc > 3 ? std::atoi(argv[3]) : 1;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;

    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("source"));
    const QString byWindow = work.filePath(QStringLiteral("window"));
    const QString byTool = work.filePath(QStringLiteral("tool"));
    QDir().mkpath(source);
    QDir().mkpath(byWindow);
    QDir().mkpath(byTool);
    const QByteArray text = MakeText(qsizetype{mib} << 20);
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-d"), byTool};
    for (int i = 0; i < files; ++i) {
        const QString path = QStringLiteral("%1/text%2.txt").arg(source).arg(i, 3, 10, QChar(u'0'));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        arguments.append(path);
    }

    kirlet::controls::SetBoxInterceptor([](const kirlet::controls::BoxRequest&) { return true; });
    TForm1 form;
    form.ui().DirectoryListBox1->setDirectory(QFile::encodeName(source));
    form.ui().DirectoryListBox2->setDirectory(QFile::encodeName(byWindow));
    form.show();

    std::vector<double> window;
    std::vector<double> tool;
    std::vector<double> engine;
    for (int round = 0; round < rounds; ++round) {
        Empty(byWindow);
        QElapsedTimer timer;
        timer.start();
        form.SpeedButton1Click();
        window.push_back(double(timer.nsecsElapsed()) / 1e6);

        Empty(byTool);
        timer.restart();
        QProcess::execute(recode, arguments);
        tool.push_back(double(timer.nsecsElapsed()) / 1e6);

        Empty(byTool);
        timer.restart();
        for (qsizetype i = 3; i < arguments.size(); ++i) {
            kirlet::RecodeFile(arguments[i].toStdString(),
                               (byTool + "/" + QFileInfo(arguments[i]).fileName()).toStdString());
        }
        engine.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double w = Median(window);
    const double t = Median(tool);
    std::printf("%d files of %d MiB, %d rounds, median wall time\n", files, mib, rounds);
    std::printf("  window (whole directory)  %8.1f ms\n", w);
    std::printf("  kirlet-recode -d          %8.1f ms\n", t);
    std::printf("  ratio                     %8.2fx\n", w / t);
    std::printf("  engine in process         %8.1f ms\n", Median(engine));
    return 0;
}
