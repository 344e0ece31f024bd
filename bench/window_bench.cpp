// Times the window's whole-directory command against kirlet-recode -d on the same files, alternating
// them, and prints the medians and their ratios: to kirlet-recode as it runs by default, on all cores,
// as the window converts too, and to kirlet-recode -j 1, one file at a time. Not a test: run it through
// bench/window_bench.sh.
//   kirlet_window_bench KIRLET_RECODE [FILES] [SIZE] [ROUNDS]
// SIZE is in MiB, or with a suffix K or M (2K: 2 KiB).
#include "message_boxes.h"
#include "tform1.h"
#include "ui_tform1.h"

#include "kirlet/code_table.h"
#include "kirlet/path_parts.h"
#include "kirlet/recode.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

// Russian prose as WP 4.2 typed it: sentences in a random order, lines ended by CR LF. Real text, so
// that the detector that both sides run takes it for WP 4.2 and no warning is written.
QByteArray MakeText(qsizetype size) {
    const QStringList sentences{
        QStringLiteral("Дорогой друг, пишу тебе из Москвы, где стоит тёплая осень."),
        QStringLiteral("Работа над книгой идёт медленно, но каждый день я пишу несколько страниц."),
        QStringLiteral("Вчера мы ходили в театр и смотрели новую пьесу, которая всем понравилась."),
        QStringLiteral("Передай привет родителям и скажи, что летом мы обязательно приедем."),
        QStringLiteral("В библиотеке нашлась старая карта нашего города, очень подробная."),
        QStringLiteral("ОТЧЁТ О РАБОТЕ ОТДЕЛА ЗА ТРЕТИЙ КВАРТАЛ 1988 ГОДА."),
    };
    std::array<char, 256> fromWindows1251{};
    const kirlet::CodeTableArray& letters = kirlet::Wp42Letters();
    for (int byte = 0; byte < 256; ++byte) {
        if (letters[static_cast<std::size_t>(byte)] != 0) {
            fromWindows1251[letters[static_cast<std::size_t>(byte)]] = static_cast<char>(byte);
        }
    }
    const auto wp42 = [&](QChar character) {
        const char16_t code = character.unicode();
        if (code < 0x80) {
            return static_cast<char>(code);
        }
        const int windows1251 = code == u'Ё' ? 0xA8 : code == u'ё' ? 0xB8 : 0xC0 + (code - 0x410);
        return fromWindows1251[static_cast<std::size_t>(windows1251)];
    };
    QRandomGenerator random(1988);
    QByteArray text;
    text.reserve(size + 200);
    qsizetype lineStart = 0;
    while (text.size() < size) {
        for (const QChar character : sentences[random.bounded(static_cast<int>(sentences.size()))]) {
            text += wp42(character);
        }
        // Lines as an editor wraps them, well below the 255 bytes a line may have.
        if (text.size() - lineStart > 120 || random.bounded(3) == 0) {
            text += "\r\n";
            lineStart = text.size();
        } else {
            text += ' ';
        }
    }
    text.truncate(size);
    return text;
}

// "2K" is 2 KiB, "1M" and "1" are 1 MiB.
qsizetype ParseSize(const char* text) {
    char* end = nullptr;
    const long long number = std::strtoll(text, &end, 10);
    const int shift = (*end == 'K' || *end == 'k') ? 10 : 20;
    return static_cast<qsizetype>(number) << shift;
}

QString SizeText(qsizetype bytes) {
    return bytes % (1 << 20) == 0 ? QStringLiteral("%1 MiB").arg(bytes >> 20)
                                  : QStringLiteral("%1 KiB").arg(bytes >> 10);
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

double Milliseconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s KIRLET_RECODE [FILES] [SIZE] [ROUNDS]\n", argv[0]);
        return 2;
    }
    const QString recode = QString::fromLocal8Bit(argv[1]);
    const int files = argc > 2 ? std::atoi(argv[2]) : 200;
    const qsizetype size = argc > 3 ? ParseSize(argv[3]) : qsizetype{1} << 20;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;

    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("source"));
    const QString byWindow = work.filePath(QStringLiteral("window"));
    const QString byTool = work.filePath(QStringLiteral("tool"));
    QDir().mkpath(source);
    QDir().mkpath(byWindow);
    QDir().mkpath(byTool);
    const QByteArray text = MakeText(size);
    // Not -q: the window tells of texts that look like another encoding, so both detect.
    QStringList arguments{QStringLiteral("-d"), byTool};
    QStringList oneAtATime{QStringLiteral("-j"), QStringLiteral("1")};
    for (int i = 0; i < files; ++i) {
        const QString path = QStringLiteral("%1/text%2.txt").arg(source).arg(i, 5, 10, QChar(u'0'));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        arguments.append(path);
    }
    oneAtATime += arguments;

    kirlet::controls::SetBoxInterceptor([](const kirlet::controls::BoxRequest&) { return true; });
    TForm1 form;
    form.ui().DirectoryListBox1->setDirectory(QFile::encodeName(source));
    form.ui().DirectoryListBox2->setDirectory(QFile::encodeName(byWindow));
    form.show();
    QApplication::processEvents();

    std::vector<double> window;
    std::vector<double> tool;
    std::vector<double> toolOneAtATime;
    std::vector<double> engine;
    kirlet::Recoder recoder;
    // Each run starts with the previous one's writes on disk and its files gone, and the order of the
    // three changes from round to round, so that none of them always pays for the one before.
    const auto prepare = [](const QString& directory) {
        Empty(directory);
        ::sync();
    };
    const auto runWindow = [&] {
        prepare(byWindow);
        QElapsedTimer timer;
        timer.start();
        form.SpeedButton1Click();
        window.push_back(Milliseconds(timer));
    };
    const auto runTool = [&] {
        prepare(byTool);
        QElapsedTimer timer;
        timer.start();
        QProcess::execute(recode, arguments);
        tool.push_back(Milliseconds(timer));
    };
    const auto runToolOneAtATime = [&] {
        prepare(byTool);
        QElapsedTimer timer;
        timer.start();
        QProcess::execute(recode, oneAtATime);
        toolOneAtATime.push_back(Milliseconds(timer));
    };
    const auto runEngine = [&] {
        prepare(byTool);
        QElapsedTimer timer;
        timer.start();
        const std::string prefix = byTool.toStdString() + '/';
        for (qsizetype i = 2; i < arguments.size(); ++i) {
            const std::string path = arguments[i].toStdString();
            kirlet::RecodeOptions options;
            options.detect = true;
            recoder.RecodeFile(path, prefix + kirlet::BaseName(path), options);
        }
        engine.push_back(Milliseconds(timer));
    };
    const std::vector<std::function<void()>> runs{runWindow, runToolOneAtATime, runTool, runEngine};
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t run = 0; run < runs.size(); ++run) {
            runs[(run + static_cast<std::size_t>(round)) % runs.size()]();
        }
    }
    const double w = Median(window);
    const double one = Median(toolOneAtATime);
    const double all = Median(tool);
    std::printf("%d files of %s, %d rounds, median wall time\n", files, qPrintable(SizeText(size)), rounds);
    std::printf("  window (whole directory)  %8.1f ms\n", w);
    std::printf("  kirlet-recode -d          %8.1f ms   window / it: %.2fx\n", all, w / all);
    std::printf("  kirlet-recode -j 1 -d     %8.1f ms   window / it: %.2fx\n", one, w / one);
    std::printf("  engine in process, -j 1   %8.1f ms\n", Median(engine));
    return 0;
}
