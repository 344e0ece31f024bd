// The window converting a directory, alone in a process, for the test that stops it with a signal:
//   window_conversion_child SOURCE DESTINATION [named]
// "named" takes the road of a file system that gives no unnamed temporary files. Every box is
// answered with OK; those that tell how the run ended are printed.
#include "message_boxes.h"
#include "tform1.h"
#include "ui_tform1.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOURCE DESTINATION [named]\n", argv[0]);
        return 2;
    }
    kirlet::controls::SetBoxInterceptor([](const kirlet::controls::BoxRequest& box) {
        if (box.kind != kirlet::controls::BoxKind::Confirmation) {
            std::printf("%s\n", box.text.toUtf8().constData());
            std::fflush(stdout);
        }
        return true;
    });
    TForm1 form;
    form.ui().DirectoryListBox1->setDirectory(argv[1]);
    form.ui().DirectoryListBox2->setDirectory(argv[2]);
    form.commands().setNamedTemporaryOnly(argc > 3 && std::strcmp(argv[3], "named") == 0);
    form.show();
    form.SpeedButton1Click();
    return 0;
}
