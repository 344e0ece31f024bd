// Looks at a screenshot for the end-to-end tests, where a test needs to know more than a window's
// name and size. Runs on the test's X server, so that text it draws itself comes out as the program
// draws it. Answers with its exit status (0 yes, 1 no, 2 misuse) and says why on standard error.
//   kirlet_e2e_probe same IMAGE X1 Y1 X2 Y2 W H      the two regions are pixel for pixel alike
//   kirlet_e2e_probe alike IMAGE1 IMAGE2 X Y W H     the region is the same in both pictures
//   kirlet_e2e_probe blank IMAGE X Y W H             the region is of one colour
//   kirlet_e2e_probe text IMAGE X Y W H FAMILY POINTS TEXT
//                                                    the region shows TEXT whole, in the font, drawn
//                                                    at its normal width or narrower (to 70%)
//   kirlet_e2e_probe separator IMAGE X Y W H         every line across the region stands alone:
//                                                    nothing is drawn left of it on its rows
//   kirlet_e2e_probe caption IMAGE X Y W H           a title bar's label area holds a caption
//   kirlet_e2e_probe textrows IMAGE X Y W H LEFT     prints the middle (a y of the image) of each
//                                                    line of text, greyed ones too, that has ink
//                                                    at LEFT or further right: a menu's items
//   kirlet_e2e_probe destroy WINDOW                  destroys the X window (a number) as another
//                                                    client's XDestroyWindow would
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <xcb/xcb.h>

namespace {

constexpr int kInkStep = 96;        // this much darker than the background is ink
constexpr int kDotsPerMeter = 3780; // 96 dots per inch, as the X server tells Qt

int Argument(char** argv, int index) {
    return std::atoi(argv[index]);
}

QImage Region(const QImage& image, int x, int y, int width, int height) {
    return image.copy(x, y, width, height).convertToFormat(QImage::Format_RGB32);
}

QRgb CommonestColour(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb commonest = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    }
    return commonest;
}

// Ink: pixels much darker than the background, as text is drawn.
QImage InkMask(const QImage& image) {
    const int background = qGray(CommonestColour(image));
    QImage mask(image.size(), QImage::Format_Mono);
    mask.fill(0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (background - qGray(image.pixel(x, y)) >= kInkStep) {
                mask.setPixel(x, y, 1);
            }
        }
    }
    return mask;
}

std::optional<QRect> InkBounds(const QImage& mask) {
    QRect bounds;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            if (mask.pixelIndex(x, y) == 1) {
                bounds = bounds.united(QRect(x, y, 1, 1));
            }
        }
    }
    return bounds.isNull() ? std::nullopt : std::optional<QRect>(bounds);
}

QImage Rendered(const QString& text, const QString& family, double points, int stretch) {
    QFont font(family);
    font.setPointSizeF(points);
    font.setStretch(stretch);
    QImage image(1000, 80, QImage::Format_RGB32);
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(10, 50, text);
    painter.end();
    return image;
}

// How many pixels of two ink masks, lined up by their top-left ink, differ.
int MaskDifference(const QImage& a, const QRect& aBounds, const QImage& b, const QRect& bBounds) {
    int different = 0;
    for (int y = 0; y < aBounds.height(); ++y) {
        for (int x = 0; x < aBounds.width(); ++x) {
            different += a.pixelIndex(aBounds.x() + x, aBounds.y() + y) !=
                                 b.pixelIndex(bBounds.x() + x, bBounds.y() + y)
                             ? 1
                             : 0;
        }
    }
    return different;
}

int InkCount(const QImage& mask) {
    int ink = 0;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            ink += mask.pixelIndex(x, y);
        }
    }
    return ink;
}

int Same(const QImage& image, char** argv) {
    const int width = Argument(argv, 7);
    const int height = Argument(argv, 8);
    const QImage first = Region(image, Argument(argv, 3), Argument(argv, 4), width, height);
    const QImage second = Region(image, Argument(argv, 5), Argument(argv, 6), width, height);
    if (first == second) {
        return 0;
    }
    std::fprintf(stderr, "the regions differ\n");
    return 1;
}

int Blank(const QImage& region) {
    const QRgb colour = region.pixel(0, 0);
    for (int y = 0; y < region.height(); ++y) {
        for (int x = 0; x < region.width(); ++x) {
            if (region.pixel(x, y) != colour) {
                std::fprintf(stderr, "something is drawn at %d,%d of the region\n", x, y);
                return 1;
            }
        }
    }
    return 0;
}

int Text(const QImage& region, const QString& family, double points, const QString& text) {
    const QImage shown = InkMask(region);
    const std::optional<QRect> shownBounds = InkBounds(shown);
    if (!shownBounds) {
        std::fprintf(stderr, "the region holds no text\n");
        return 1;
    }
    for (int stretch = 100; stretch >= 70; --stretch) {
        const QImage drawn = InkMask(Rendered(text, family, points, stretch));
        const std::optional<QRect> drawnBounds = InkBounds(drawn);
        if (!drawnBounds || qAbs(drawnBounds->width() - shownBounds->width()) > 1 ||
            qAbs(drawnBounds->height() - shownBounds->height()) > 1) {
            continue;
        }
        const QRect common(0, 0, std::min(drawnBounds->width(), shownBounds->width()),
                           std::min(drawnBounds->height(), shownBounds->height()));
        const int different = MaskDifference(shown, common.translated(shownBounds->topLeft()), drawn,
                                             common.translated(drawnBounds->topLeft()));
        if (different * 20 <= InkCount(drawn)) {
            std::fprintf(stderr, "shown whole at %d%% of its width\n", stretch);
            return 0;
        }
    }
    std::fprintf(stderr, "the region shows %dx%d of ink that is not the whole text at any width\n",
                 shownBounds->width(), shownBounds->height());
    return 1;
}

int Separator(const QImage& region) {
    const QRgb background = CommonestColour(region);
    int lines = 0;
    for (int y = 0; y < region.height(); ++y) {
        int runStart = -1;
        int bestStart = -1;
        int bestLength = 0;
        for (int x = 0; x <= region.width(); ++x) {
            const bool drawn = x < region.width() && region.pixel(x, y) != background;
            if (drawn && runStart < 0) {
                runStart = x;
            } else if (!drawn && runStart >= 0) {
                if (x - runStart > bestLength) {
                    bestLength = x - runStart;
                    bestStart = runStart;
                }
                runStart = -1;
            }
        }
        if (bestLength * 2 < region.width() || bestStart < 4) {
            continue; // not a line, or the frame itself
        }
        ++lines;
        for (int row = std::max(0, y - 2); row <= std::min(region.height() - 1, y + 2); ++row) {
            for (int x = 2; x < bestStart - 1; ++x) {
                if (qAbs(qGray(background) - qGray(region.pixel(x, row))) >= kInkStep / 2) {
                    std::fprintf(stderr, "something is drawn at %d,%d, left of the line on row %d\n", x, row,
                                 y);
                    return 1;
                }
            }
        }
    }
    if (lines == 0) {
        std::fprintf(stderr, "no separator line in the region\n");
        return 1;
    }
    return 0;
}

int Caption(const QImage& region) {
    int columns = 0;
    for (int x = 1; x < region.width(); ++x) {
        for (int y = 0; y < region.height(); ++y) {
            if (qAbs(qGray(region.pixel(x, y)) - qGray(region.pixel(0, y))) >= kInkStep / 2) {
                ++columns;
                break;
            }
        }
    }
    std::fprintf(stderr, "%d columns of the label area are drawn on\n", columns);
    return columns >= 8 ? 0 : 1;
}

// A row of the region is text when it has ink from left on, but no run of it across half the
// region: that is a separator line.
bool IsTextRow(const QImage& region, int y, int left, int background) {
    bool ink = false;
    int run = 0;
    for (int x = left; x < region.width(); ++x) {
        const bool here = background - qGray(region.pixel(x, y)) >= kInkStep / 4;
        ink = ink || here;
        run = here ? run + 1 : 0;
        if (run * 2 >= region.width()) {
            return false;
        }
    }
    return ink;
}

int TextRows(const QImage& region, int top, int left) {
    const int background = qGray(CommonestColour(region));
    int bandStart = -1;
    for (int y = 0; y <= region.height(); ++y) {
        const bool text = y < region.height() && IsTextRow(region, y, left, background);
        if (text && bandStart < 0) {
            bandStart = y;
        } else if (!text && bandStart >= 0) {
            if (y - bandStart >= 4) { // a line of letters
                std::printf("%d\n", top + (bandStart + y) / 2);
            }
            bandStart = -1;
        }
    }
    return 0;
}

} // namespace

// As any X client may: the window's own program is not asked.
int Destroy(const char* window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "no X server\n");
        return 2;
    }
    const xcb_void_cookie_t cookie =
        xcb_destroy_window_checked(connection, static_cast<xcb_window_t>(std::strtoul(window, nullptr, 0)));
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    const int status = error == nullptr ? 0 : 1;
    if (error != nullptr) {
        std::fprintf(stderr, "X error %d destroying %s\n", error->error_code, window);
        std::free(error);
    }
    xcb_disconnect(connection);
    return status;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "destroy") {
        return Destroy(argv[2]);
    }
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s same|blank|text|separator|caption IMAGE ...\n", argv[0]);
        return 2;
    }
    const QString command = QString::fromUtf8(argv[1]);
    const QImage image(QString::fromLocal8Bit(argv[2]));
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    if (command == "same" && argc == 9) {
        return Same(image, argv);
    }
    if (command == "alike" && argc == 8) {
        const QImage other(QString::fromLocal8Bit(argv[3]));
        const QRect area(Argument(argv, 4), Argument(argv, 5), Argument(argv, 6), Argument(argv, 7));
        if (Region(image, area.x(), area.y(), area.width(), area.height()) ==
            Region(other, area.x(), area.y(), area.width(), area.height())) {
            return 0;
        }
        std::fprintf(stderr, "the region differs between the pictures\n");
        return 1;
    }
    if (argc < 7) {
        return 2;
    }
    const QImage region =
        Region(image, Argument(argv, 3), Argument(argv, 4), Argument(argv, 5), Argument(argv, 6));
    if (command == "blank") {
        return Blank(region);
    }
    if (command == "text" && argc == 10) {
        return Text(region, QString::fromUtf8(argv[7]), std::atof(argv[8]), QString::fromUtf8(argv[9]));
    }
    if (command == "separator") {
        return Separator(region);
    }
    if (command == "caption") {
        return Caption(region);
    }
    if (command == "textrows" && argc == 8) {
        return TextRows(region, Argument(argv, 4), Argument(argv, 7));
    }
    return 2;
}
