// The detector's decision on Russian texts of every kind in every encoding it knows. The texts are
// this file's own, not the prose its model learned from.
#include "kirlet/detect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "encoded_text.h"

namespace kirlet {
namespace {

using test::Bytes;
using test::Encoded;

// One text to encode; name is the first half of the test case's name. A true mayBeUnsure drops
// only the demands on how sure the detector is, not the check that it reads the text right.
struct Text {
    const char* name;
    std::string utf8;
    bool mayBeUnsure = false; // too short to insist on a sure decision
};

// The paragraph has two LFs, one after each half, so the CR LF and CR variants made from it differ
// from it at two places only.
const std::string kParagraph =
    "Осенью тысяча девятьсот восемьдесят восьмого года наш отдел получил первые персональные "
    "компьютеры. Сначала на них печатали только приказы и письма, потом перенесли туда картотеку "
    "библиотеки и расписание занятий. Старые машинистки долго не верили, что текст можно исправить, "
    "не перепечатывая всю страницу.\n"
    "Через год в каждой комнате стоял свой компьютер, а дискеты с документами хранились в железном "
    "шкафу у начальника. Многие файлы с тех пор никто не открывал, и теперь их нужно перевести в "
    "современную кодировку, чтобы прочитать.\n";

std::vector<Text> Texts() {
    return {
        {"Sentence", "Протокол заседания комиссии от 12 марта.\n"},
        {"Request", "Прошу выдать мне справку о стаже работы для предъявления по месту требования.\n"},
        {"Paragraph", kParagraph},
        {"ParagraphInCapitals", test::InCapitals(kParagraph)},
        {"ParagraphWithCrLf", test::WithLineEnds(kParagraph, "\r\n")},
        {"ParagraphWithCr", test::WithLineEnds(kParagraph, "\r")},
        {"HeadingInCapitals", "СПИСОК СОТРУДНИКОВ ОТДЕЛА КАДРОВ НА ПЕРВОЕ ЯНВАРЯ\r\n"},
        {"ShortCapitals", "ПРИКАЗ ПО ИНСТИТУТУ", true},
        {"CapitalsWithYo", "ВСЁ ЕЩЁ ЖДЁМ ОТВЕТА ИЗ МИНИСТЕРСТВА ПО ВОПРОСУ ОБ УЧЁБНЫХ ПЛАНАХ\n"},
        {"Latin", "Программа WordPerfect 4.2 работала на IBM PC/AT с 640 КБ памяти и диском на 20 МБ.\n"},
        {"Numbers", "Счёт 17 от 03.04.1989: 125 руб. 40 коп., всего 3 позиции, к оплате 375 руб.\n"},
        {"Table", "Фамилия      Должность        Оклад\r\nИванов       инженер          180\r\n"
                  "Петрова      техник           125\r\nСидоров      мастер           160\r\n"},
        {"Dialogue", "- Где ключи от архива?\n- Ищите у Марии Петровны, она уходила последней.\n"},
        {"OneLine", "Список литературы", true},
        {"Yo", "Ещё раз о нём: ёлка, ёж и чёрный котёнок.", true},
    };
}

// Encodings that can hold Russian text. ASCII has no Russian letters, and Encoded fails the test
// when asked for Binary or Unknown, so these three stay out.
const Encoding kTextEncodings[] = {
    Encoding::Wp42,      Encoding::Cp866,       Encoding::Windows1251, Encoding::Koi8R,
    Encoding::Iso8859_5, Encoding::MacCyrillic, Encoding::Utf8,
};

// One text in one encoding. utf8 is kept beside the bytes because the tests compare what the
// detected encoding makes of the bytes with the text they came from.
struct Sample {
    std::string name;
    std::string bytes;
    Encoding encoding;
    std::string utf8;
    bool mayBeUnsure;
};

// Pairs each text with each encoding: 15 texts in 7 encodings give 105 samples. A new text must
// have all its characters in all seven, or Encoded adds a failure and returns an empty string.
std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    for (const Text& text : Texts()) {
        for (const Encoding encoding : kTextEncodings) {
            std::string name = std::string(text.name) + "_" + std::string(EncodingName(encoding));
            // GoogleTest takes only letters, digits and underscores in a parameter's name, so
            // "Sentence_KOI8-R" becomes "Sentence_KOI8R".
            std::erase(name, '-');
            samples.push_back({name, Encoded(text.utf8, encoding), encoding, text.utf8, text.mayBeUnsure});
        }
    }
    return samples;
}

// GoogleTest finds this by argument-dependent lookup when it describes a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const Sample& sample, std::ostream* os) {
    *os << sample.name;
}

class DetectSample : public ::testing::TestWithParam<Sample> {};

// Right is an encoding that reads the bytes as the text they were made of (capitals read the same in
// CP866 and Mac Cyrillic, for one); a WP 4.2 text must be called WP 4.2 even then.
TEST_P(DetectSample, ReadsTheTextItWasMadeOf) {
    const Sample& sample = GetParam();
    const Detection detection = DetectEncoding(Bytes(sample.bytes));
    if (sample.encoding == Encoding::Wp42) {
        EXPECT_EQ(EncodingName(detection.encoding), "WP42-1988");
    } else {
        // Comparing decoded text rather than names lets equivalent answers pass: А to Я are 0x80
        // to 0x9F in both CP866 and Mac Cyrillic, so a heading in capitals is the same bytes in
        // either.
        EXPECT_EQ(DecodeToUtf8(sample.bytes, detection.encoding), sample.utf8)
            << "taken for " << EncodingName(detection.encoding) << " (" << detection.confidence << "%)";
    }
    // The samples excused here are those of ShortCapitals, OneLine and Yo; the rest must reach 90
    // whatever their encoding.
    if (!sample.mayBeUnsure) {
        EXPECT_GE(detection.confidence, 90) << "taken for " << EncodingName(detection.encoding);
    }
}

// A conversion from WP 4.2 warns of the others, and never of WP 4.2 itself.
TEST_P(DetectSample, LooksForeignToWp42UnlessItIs) {
    const Sample& sample = GetParam();
    const Detection detection = DetectEncoding(Bytes(sample.bytes));
    if (sample.encoding == Encoding::Wp42) {
        EXPECT_FALSE(LooksForeign(detection, Encoding::Wp42));
    } else if (!sample.mayBeUnsure) {
        // Asked only of the longer texts, since a short one may leave too much doubt for a
        // warning.
        EXPECT_TRUE(LooksForeign(detection, Encoding::Wp42))
            << "taken for " << EncodingName(detection.encoding) << " ("
            << detection.ConfidenceNotIn(Encoding::Wp42) << "% not WP 4.2)";
    }
    // Holds for the short samples too, and where the detector names another encoding that reads
    // the bytes alike: a text must not look foreign to the encoding it was written in.
    EXPECT_FALSE(LooksForeign(detection, sample.encoding));
}

INSTANTIATE_TEST_SUITE_P(Texts, DetectSample, ::testing::ValuesIn(Samples()), test::ByCaseName{});

// Typographic signs and frames are in some encodings only.
struct Special {
    std::string name;
    std::string utf8;
    Encoding encoding;
};

void PrintTo(const Special& sample, std::ostream* os) {
    *os << sample.name;
}

class DetectSpecial : public ::testing::TestWithParam<Special> {};

// Stricter than DetectSample: the encoding itself must be named, not just one that reads the bytes
// alike, and no case is excused from the 90.
TEST_P(DetectSpecial, ReadsTheTextItWasMadeOf) {
    const Special& sample = GetParam();
    // Bytes gives a view that owns nothing, so the encoded string is kept in a variable of its own
    // while the detector reads it.
    const std::string bytes = Encoded(sample.utf8, sample.encoding);
    const Detection detection = DetectEncoding(Bytes(bytes));
    EXPECT_EQ(EncodingName(detection.encoding), EncodingName(sample.encoding)) << detection.confidence << "%";
    EXPECT_GE(detection.confidence, 90);
}

// Windows-1251 and Mac Cyrillic both have all these signs, at different bytes. CP866 has no angle
// quotes or long dash, so the text cannot be encoded there.
const std::string kQuotes = "«Тихий Дон» — роман о казаках; его издание № 5 стоит на второй полке…\n";
// Encoded makes WP 4.2 text from CP866 by moving the letters only, so the frame's bytes are the
// same in both cases and the words inside it have to decide.
const std::string kFrame = "╔══════════════════════╗\n"
                           "║  Ведомость за март   ║\n"
                           "╠══════════════════════╣\n"
                           "║  Итого: 1 250 руб.   ║\n"
                           "╚══════════════════════╝\n";
// Single lines are tried in KOI8-R as well, which keeps them at other bytes than CP866 does.
const std::string kGrid = "┌────────┬───────┐\n"
                          "│ Отдел  │ Людей │\n"
                          "├────────┼───────┤\n"
                          "│ Сбыт   │    12 │\n"
                          "└────────┴───────┘\n";

INSTANTIATE_TEST_SUITE_P(Signs, DetectSpecial,
                         ::testing::Values(Special{"QuotesWindows1251", kQuotes, Encoding::Windows1251},
                                           Special{"QuotesMacCyrillic", kQuotes, Encoding::MacCyrillic},
                                           Special{"FrameCp866", kFrame, Encoding::Cp866},
                                           Special{"FrameWp42", kFrame, Encoding::Wp42},
                                           Special{"GridCp866", kGrid, Encoding::Cp866},
                                           Special{"GridWp42", kGrid, Encoding::Wp42},
                                           Special{"GridKoi8R", kGrid, Encoding::Koi8R}),
                         test::ByCaseName{});

} // namespace
} // namespace kirlet
