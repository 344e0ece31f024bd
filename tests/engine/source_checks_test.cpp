// What the engine tells of a source before it converts it, and what it leaves alone: text that is Russian
// in no encoding, binary data, samples of large files, and characters the output cannot hold.
#include "encoded_text.h"
#include "scratch_files.h"

#include "kirlet/code_table.h"
#include "kirlet/io_error.h"
#include "kirlet/recode.h"
#include "kirlet/source_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace kirlet {
namespace {

using test::Bytes;
using test::Encoded;
using ::testing::ElementsAre;

// Plain Russian prose with capitals, small letters and CR LF line ends, long enough for each
// Cyrillic encoding tried below to be told from the others.
const std::string kLetter = "Уважаемый Иван Петрович!\r\nНаправляем Вам отчёт о проделанной работе за май. "
                            "Все задания выполнены в срок, замечаний по качеству нет.\r\n";

Encoding Detected(const std::string& bytes) {
    return DetectEncoding(Bytes(bytes)).encoding;
}

// Latin-1 French and German, Greek in ISO-8859-7 and random bytes read as nonsense in every Cyrillic
// encoding; Russian, and Bulgarian, in any of them read as Russian.
TEST(NotRussian, OtherLanguagesAndScriptsAreUnknown) {
    const std::string french = "Le coeur a ses raisons que la raison ne conna\xEEt point. O\xF9 est la "
                               "biblioth\xE8que? \xC9l\xE8ve, \xE9t\xE9, \xE0 c\xF4t\xE9.\r\n";
    // The literal is split after \xDF because a hex escape takes every hex digit that follows: the
    // e of "Gr\xFC\xDFe" would become part of the number.
    const std::string german = "Gr\xFC\xDF"
                               "e aus M\xFCnchen! Die Stra\xDF"
                               "e ist sch\xF6n.\r\n";
    const std::string greek =
        "\xC7 \xC5\xEB\xEB\xDC\xE4\xE1 \xE5\xDF\xED\xE1\xE9 \xEC\xE9\xE1 \xF7\xFE\xF1\xE1 "
        "\xF4\xE7\xF2 \xC5\xF5\xF1\xFE\xF0\xE7\xF2.\r\n";
    std::string random;
    for (unsigned i = 0; i < 300; ++i) {
        // Unsigned multiplication wraps, so the bytes scatter but are the same on every run. They
        // lie between 0x20 and 0xFF, which keeps out NULs and the control bytes below 0x20. For i
        // = 1 the shifted product is 324027, its remainder by 0xE0 is 123, and the byte is 0x9B.
        random += static_cast<char>(0x20 + (i * 2654435761u >> 13) % 0xE0);
    }
    // The cast gives all four pointers one type, which the braced list needs: random is not const
    // as the other three are.
    for (const std::string* text : {&french, &german, &greek, static_cast<const std::string*>(&random)}) {
        const Detection detection = DetectEncoding(Bytes(*text));
        EXPECT_EQ(detection.encoding, Encoding::Unknown) << *text;
        EXPECT_FALSE(LooksForeign(detection, Encoding::Wp42)) << "an unknown text is in no other encoding";
    }
    for (const Encoding encoding : {Encoding::Wp42, Encoding::Cp866, Encoding::Windows1251, Encoding::Koi8R,
                                    Encoding::Iso8859_5, Encoding::MacCyrillic}) {
        EXPECT_EQ(Detected(Encoded(kLetter, encoding)), encoding) << EncodingName(encoding);
    }
    const std::string bulgarian =
        "Добър ден! Пиша ви, за да ви кажа, че всичко е наред и че скоро ще се върна "
        "у дома.\r\n";
    EXPECT_EQ(Detected(Encoded(bulgarian, Encoding::Windows1251)), Encoding::Windows1251);
}

// Mac Cyrillic's 0xCA is a no-break space, which a Windows-1251 text has as К: a text whose only
// capital is К is Windows-1251 all the same.
TEST(NotRussian, AWindows1251TextWhoseOnlyCapitalIsKIsNoMacCyrillic) {
    for (const char* text : {"Книга - спасательный круг, кинутый в одиночество.",
                             "Книга жизнеспособна лишь в том случае, если дух ее устремлен в будущее.",
                             "Когда мы пришли домой, было уже поздно, и все спали."}) {
        EXPECT_EQ(Detected(Encoded(text, Encoding::Windows1251)), Encoding::Windows1251) << text;
    }
}

class SampledFile : public ::testing::Test {
protected:
    // Follows the order a caller of DetectEncodingOf uses: read the first kDetectionPrefix bytes,
    // then hand over both the descriptor and those bytes, so that later parts of the file can be
    // sampled as well.
    Detection DetectFile(const std::string& bytes) {
        test::WriteFile(dir / "in.txt", bytes);
        const UniqueFd fd(::open((dir / "in.txt").c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_TRUE(fd);
        std::string first(kDetectionPrefix, '\0');
        const ssize_t got = ::read(fd.get(), first.data(), first.size());
        EXPECT_GE(got, 0);
        // A file shorter than the prefix leaves zero bytes at the end of the buffer; they have to
        // go, or they would be taken for part of the text.
        first.resize(static_cast<std::size_t>(got));
        const Detection detection = DetectEncodingOf(fd.get(), Bytes(first), dir / "in.txt");
        // Seeking by 0 from the current place only reports the offset. It must still stand right
        // after the first read, so that a conversion can go on reading from there.
        EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), got) << "the file's offset moved";
        return detection;
    }

    test::ScratchDir dir;
};

// Adds whole lines until size is reached, so the result may run past it by less than one line and
// always ends in CR LF.
std::string EnglishLines(std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += "2026-12-26 06:10:58 INFO the service started on port 8080, all checks passed\r\n";
    }
    return text;
}

TEST_F(SampledFile, RussianAfterALongEnglishStartIsFound) {
    const std::string text = EnglishLines(80 * 1024) + Encoded(kLetter, Encoding::Wp42);
    // DetectEncoding sees the letter's bytes in its argument too, yet answers Ascii; only the
    // detection on the file, which looks further in, finds the Russian.
    EXPECT_EQ(DetectEncoding(Bytes(text)).encoding, Encoding::Ascii) << "the prefix alone is English";
    EXPECT_EQ(DetectFile(text).encoding, Encoding::Wp42);
    // Here the Russian stands in the middle, with 200 KiB of English before it and 100 KiB after,
    // so looking at the two ends alone would miss it.
    EXPECT_EQ(
        DetectFile(EnglishLines(200 * 1024) + Encoded(kLetter, Encoding::Koi8R) + EnglishLines(100 * 1024))
            .encoding,
        Encoding::Koi8R);
}

TEST_F(SampledFile, ABinaryTailIsFoundAndPaddingIsNot) {
    // NULs and control bytes, but no end mark.
    std::string tail(40 * 1024, '\0');
    // Every seventh byte becomes a value from 1 to 0x19: 1 at i = 0, 8 at i = 7, 15 at i = 14.
    // Stopping at 0x19 matters, since 0x1A would be an end mark and hide the rest of the tail.
    for (std::size_t i = 0; i < tail.size(); i += 7) {
        tail[i] = static_cast<char>(1 + i % 0x19);
    }
    EXPECT_EQ(DetectFile(EnglishLines(100 * 1024) + tail).encoding, Encoding::Binary);
    // A hundred NULs at the end count as padding, unlike the 40 KiB tail above with its control
    // bytes.
    EXPECT_EQ(DetectFile(EnglishLines(100 * 1024) + std::string(100, '\0')).encoding, Encoding::Ascii);
    EXPECT_EQ(DetectFile(EnglishLines(100 * 1024) + "\x1A" + tail).encoding, Encoding::Ascii)
        << "nothing after the end mark is text";
}

TEST_F(SampledFile, UtfEightCutByAWindowIsStillUtfEight) {
    // Cyrillic letters take two bytes in UTF-8, and the text has no line end at which a sample
    // could be aligned, so a sample may start or stop in the middle of a letter.
    std::string text;
    while (text.size() < 300 * 1024) {
        text += "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
    }
    EXPECT_EQ(DetectFile(text).encoding, Encoding::Utf8) << "windows without a line end in them";
}

// Runs every detection through every set of checks. The three flags of SourceChecks stand, in
// order, for binary data, unknown text, and text in another encoding than the one named. ASCII is
// refused by none of them.
TEST(SourceChecks, RefuseWhatTheyAreFor) {
    const Detection wp42{Encoding::Wp42, 99, {}};
    const Detection windows{Encoding::Windows1251, 99, {}};
    const Detection ascii{Encoding::Ascii, 100, {}};
    const Detection binary{Encoding::Binary, 100, {}};
    const Detection unknown{Encoding::Unknown, 97, {}};
    const SourceEncoding fromWp42{};
    const SourceEncoding automatic{true, Encoding::Wp42};
    const SourceChecks none{};
    const SourceChecks binaries{true, false, false};
    const SourceChecks unknowns{false, true, false};
    const SourceChecks inPlace{true, false, true};
    for (const Detection* d : {&wp42, &windows, &ascii, &binary, &unknown}) {
        EXPECT_FALSE(Refuses(none, fromWp42, *d));
        EXPECT_EQ(Refuses(binaries, fromWp42, *d), d == &binary);
        EXPECT_EQ(Refuses(unknowns, automatic, *d), d == &unknown);
        // Unknown text is refused here although its own flag is off: when the source encoding is
        // named rather than detected, the third flag covers it too. LooksForeign alone says false
        // for such text, so it cannot be the whole test.
        EXPECT_EQ(Refuses(inPlace, fromWp42, *d), d == &windows || d == &binary || d == &unknown);
        EXPECT_EQ(Refuses(inPlace, automatic, *d), d == &binary) << "read as what it is, it is not another";
    }
    // Text detected as the very encoding that was named is not foreign, whichever encoding that
    // is.
    EXPECT_FALSE(Refuses(inPlace, SourceEncoding{false, Encoding::Windows1251}, windows));
}

// Refused before a byte is written: an existing destination is as it was, a new one never appears.
TEST(SourceChecks, ARefusedSourceWritesNothing) {
    BuildCodeTable();
    const test::ScratchDir dir;
    // The length is given because the bytes contain NULs, at the first of which a string built
    // from the pointer alone would end. They are the start of an ELF header, and \x7F stands apart
    // so that the E is not read as a hex digit.
    test::WriteFile(dir / "true.txt", std::string("\x7F"
                                                  "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                                                  20));
    test::WriteFile(dir / "old.txt", "the old file\r\n");
    RecodeOptions options;
    options.checks.binary = true;
    for (const char* destination : {"old.txt", "new.txt"}) {
        try {
            Recoder().RecodeFile(dir / "true.txt", dir / destination, options);
            // ADD_FAILURE lets the loop go on to the second destination, where FAIL would leave
            // the test.
            ADD_FAILURE() << "no SourceRefused";
        } catch (const SourceRefused& refused) {
            EXPECT_EQ(refused.path(), dir / "true.txt");
            EXPECT_EQ(refused.detected().encoding, Encoding::Binary);
        }
    }
    EXPECT_EQ(test::ReadFile(dir / "old.txt"), "the old file\r\n");
    // The full listing shows that neither new.txt nor any temporary file was left behind.
    EXPECT_THAT(test::ListDirectory(dir.path()), ElementsAre("old.txt", "true.txt"));
}

struct Unconvertible {
    RecodeStats stats;
    std::string output;
};

// Converts through files in a directory that lives only as long as the call, so the output is read
// back before returning. The output encoding stays at its default, Windows-1251, which is why the
// tests expect П as 0xCF.
Unconvertible Convert(const std::string& source, Encoding from, Unmappable unmappable) {
    const test::ScratchDir dir;
    test::WriteFile(dir / "in.txt", source);
    Unconvertible result;
    RecodeOptions options;
    options.from.encoding = from;
    options.unmappable = unmappable;
    options.stats = &result.stats;
    EXPECT_TRUE(Recoder().RecodeFile(dir / "in.txt", dir / "out.txt", options));
    result.output = test::ReadFile(dir / "out.txt");
    return result;
}

TEST(Unmappable, LeftOutOrRedrawnAndCounted) {
    // ┌─┐ │ ▒ │ └─┘ and √ in CP866, around a letter Windows-1251 has.
    const std::string frames = "\xDA\xC4\xBF\r\n\xB3\xB1\x8F\xB3\r\n\xC0\xC4\xD9 \xFB\r\n";
    // Three frame characters on each of the three lines and the root sign make ten. Lines keep
    // their ends even when nothing else is left of them, and the third keeps its space.
    const Unconvertible dropped = Convert(frames, Encoding::Cp866, Unmappable::Drop);
    EXPECT_EQ(dropped.output, "\r\n\xCF\r\n \r\n");
    EXPECT_EQ(dropped.stats.dropped, 10u);
    EXPECT_EQ(dropped.stats.redrawn, 0u);
    const Unconvertible redrawn = Convert(frames, Encoding::Cp866, Unmappable::Transliterate);
    EXPECT_EQ(redrawn.output, "+-+\r\n|#\xCF|\r\n+-+ V\r\n");
    EXPECT_EQ(redrawn.stats.redrawn, 10u);
    // One character may become several, as ß becomes ss, and one with no likeness in the output
    // becomes a question mark.
    const Unconvertible accents =
        Convert("café, naïve, Straße, 日本\r\n", Encoding::Utf8, Unmappable::Transliterate);
    EXPECT_EQ(accents.output, "cafe, naive, Strasse, ??\r\n");
}

// Lines and columns count from 1 and columns count characters, while offsets count bytes from 0.
// In the first case two spaces, six letters and a space put 日 at column 10; its offset is 7 + 2 +
// 12 + 1 = 22. In the second the three bytes of the BOM count towards offset 10 but not towards a
// column. The third ends in the first half of a two-byte character, which is invalid, not
// unmappable.
TEST(Unmappable, RefusedWithWhereItStands) {
    const test::ScratchDir dir;
    RecodeOptions options;
    options.from.encoding = Encoding::Utf8;
    const struct {
        std::string source;
        EncodingError::Kind kind;
        std::uint64_t line, column, offset;
    } cases[] = {
        {"first\r\n  второй 日本\r\n", EncodingError::Kind::Unmappable, 2, 10, 22},
        {"\xEF\xBB\xBFok\nbad \xFF here\n", EncodingError::Kind::Invalid, 2, 5, 10},
        {"ok\r\ncut at the end \xD0", EncodingError::Kind::Invalid, 2, 16, 19},
    };
    for (const auto& c : cases) {
        test::WriteFile(dir / "in.txt", c.source);
        try {
            Recoder().RecodeFile(dir / "in.txt", dir / "out.txt", options);
            ADD_FAILURE() << "no EncodingError for " << c.source;
        } catch (const EncodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.source;
            EXPECT_EQ(error.from(), Encoding::Utf8);
            EXPECT_EQ(error.line(), c.line) << c.source;
            EXPECT_EQ(error.column(), c.column) << c.source;
            EXPECT_EQ(error.offset(), c.offset) << c.source;
        }
        // The lines before the bad character could be converted, but no part of them may appear
        // under the destination's name.
        EXPECT_FALSE(test::Exists(dir / "out.txt"));
    }
}

} // namespace
} // namespace kirlet
