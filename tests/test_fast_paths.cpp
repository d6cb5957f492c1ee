// The reader's fast paths, which take runs of 16-bit values, points,
// parameters stored in reverse and record headers straight from the window,
// against reading byte by byte: the same values, the same position and the
// same host file calls, where a run straddles the 2048-byte window's end and
// where it runs past the end of the data. Then the same through the entry
// points: a picture read with every fast path open to it makes the host
// calls of the picture delivered one byte per read, where none can be taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "input/read_buffer.h"
#include "input/values.h"
#include "records/record_header.h"
#include "records/text_buffer.h"
#include "support/file_log.h"
#include "support/harness.h"

using namespace wmfs;
using namespace wmfs::test;

namespace {

// A stream state whose reader runs over bytes in memory, the host file
// logging every call.
class Stream {
public:
    Stream(std::vector<uint8_t> bytes, uint32_t maxDelivery) : file_(std::move(bytes)) {
        file_.faults.maxDelivery = maxDelivery;
        file_.logging = true;
        state_.reader = BufCreate(file_.file());
    }
    ~Stream() { BufFree(state_.reader); }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    StreamState &state() { return state_; }
    ReadBuffer *reader() { return state_.reader; }
    uint32_t position() const { return BufTell(state_.reader); }
    std::vector<std::string> log() const { return Describe(file_.log()); }

private:
    host::MemoryHostFile file_;
    StreamState state_{};
};

// What every fast path must match: a 16-bit value is two byte requests, low
// byte first.
int32_t ShortByBytes(ReadBuffer *reader) {
    const auto low = static_cast<uint8_t>(BufGetByte(reader));
    const auto high = static_cast<uint8_t>(BufGetByte(reader));
    return static_cast<int16_t>(low | high << 8);
}

uint32_t WordByBytes(ReadBuffer *reader) { return static_cast<uint16_t>(ShortByBytes(reader)); }

std::vector<int32_t> ShortsByBytes(ReadBuffer *reader, uint32_t count) {
    std::vector<int32_t> values;
    for (uint32_t i = 0; i < count; ++i)
        values.push_back(ShortByBytes(reader));
    return values;
}

using Values = std::vector<int32_t>;

template <uint32_t N> Values Fixed(StreamState &state) {
    int32_t out[N];
    ReadShorts(state, out);
    return Values(out, out + N);
}

template <uint32_t N> Values Reversed(StreamState &state) {
    int32_t out[N];
    ReadShortsReversed(state, out);
    return Values(out, out + N);
}

template <uint32_t N> Values ReversedByBytes(ReadBuffer *reader) {
    Values values = ShortsByBytes(reader, N);
    return Values(values.rbegin(), values.rend());
}

Values Run(StreamState &state, uint32_t count) {
    Values out(count);
    ReadShorts(state, out.data(), count);
    return out;
}

// Points and characters stop at the first byte request that finds the end
// of the data, and give only the whole points and the bytes read before it.
Values Points(StreamState &state, uint32_t count) {
    std::vector<PointRecord> points(count);
    points.resize(ReadPoints(state, points.data(), count));
    Values out;
    for (const PointRecord &p : points) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
    return out;
}

Values PointsByBytes(ReadBuffer *reader, uint32_t count) {
    Values values;
    while (values.size() < 2 * count) {
        const uint16_t low = BufGetByte(reader);
        if (low == kEndOfData)
            break;
        const uint16_t high = BufGetByte(reader);
        if (high == kEndOfData)
            break;
        values.push_back(static_cast<int16_t>(low | high << 8));
    }
    values.resize(values.size() & ~size_t{1});
    return values;
}

Values Characters(StreamState &state, int32_t count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    bytes.resize(static_cast<size_t>(ReadBytes(state, bytes.data(), count)));
    return Values(bytes.begin(), bytes.end());
}

Values BytesByBytes(ReadBuffer *reader, uint32_t count) {
    Values values;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t byte = BufGetByte(reader);
        if (byte == kEndOfData)
            break;
        values.push_back(byte);
    }
    return values;
}

struct Reading {
    const char *label;
    std::function<Values(StreamState &)> fast;
    std::function<Values(ReadBuffer *)> byBytes;
};

const std::vector<Reading> &Readings() {
    static const std::vector<Reading> readings = {
        {"word", [](StreamState &s) { return Values{GetWord(s)}; },
         [](ReadBuffer *r) { return Values{static_cast<int32_t>(WordByBytes(r))}; }},
        {"dword", [](StreamState &s) { return Values{static_cast<int32_t>(GetDword(s))}; },
         [](ReadBuffer *r) {
             const uint32_t low = WordByBytes(r);
             return Values{static_cast<int32_t>(low | WordByBytes(r) << 16)};
         }},
        {"colour", [](StreamState &s) { return Values{static_cast<int32_t>(GetColor(s))}; },
         [](ReadBuffer *r) {
             const uint32_t low = WordByBytes(r);
             const uint32_t value = low | WordByBytes(r) << 16;
             return Values{static_cast<int32_t>((value >> 24) == 1 ? COLOR_PALETTE_INDEX_FLAG | low
                                                                   : value & 0xFFFFFF)};
         }},
        {"2 values", Fixed<2>, [](ReadBuffer *r) { return ShortsByBytes(r, 2); }},
        {"4 values", Fixed<4>, [](ReadBuffer *r) { return ShortsByBytes(r, 4); }},
        {"2 reversed", Reversed<2>, ReversedByBytes<2>},
        {"4 reversed", Reversed<4>, ReversedByBytes<4>},
        {"8 reversed", Reversed<8>, ReversedByBytes<8>},
        {"run of 3", [](StreamState &s) { return Run(s, 3); },
         [](ReadBuffer *r) { return ShortsByBytes(r, 3); }},
        {"run of 1100", [](StreamState &s) { return Run(s, 1100); },
         [](ReadBuffer *r) { return ShortsByBytes(r, 1100); }},
        {"7 characters", [](StreamState &s) { return Characters(s, 7); },
         [](ReadBuffer *r) { return BytesByBytes(r, 7); }},
        {"60 characters", [](StreamState &s) { return Characters(s, 60); },
         [](ReadBuffer *r) { return BytesByBytes(r, 60); }},
        {"1 point", [](StreamState &s) { return Points(s, 1); },
         [](ReadBuffer *r) { return PointsByBytes(r, 1); }},
        {"128 points", [](StreamState &s) { return Points(s, 128); },
         [](ReadBuffer *r) { return PointsByBytes(r, 128); }},
    };
    return readings;
}

// The file is two full windows and four bytes. Starts on either side of the
// first window's end, just before the end of the data and past it; the
// window placed by reading up to the start one byte at a time, or emptied by
// a seek to the start from a fresh reader; hosts that deliver whole
// windows, 1000 bytes or 3 bytes per read.
TEST(FastPaths, RunsOfValuesGiveWhatByteByByteReadingGives) {
    const uint32_t size = 2 * 2048 + 4;
    const uint32_t starts[] = {0, 2040, 2043, 2045, 2046, 2047, 2048, 4092, 4097, 4099, 4100, 4105};
    for (const Reading &reading : Readings()) {
        for (uint32_t delivery : {UINT32_MAX, 1000u, 3u}) {
            for (uint32_t start : starts) {
                for (bool bySeek : {false, true}) {
                    SCOPED_TRACE(std::string(reading.label) + ", delivery " +
                                 std::to_string(delivery) + ", start " + std::to_string(start) +
                                 (bySeek ? " by seek" : " by reading"));
                    Stream fast(Pattern(size), delivery);
                    Stream slow(Pattern(size), delivery);
                    for (Stream *s : {&fast, &slow}) {
                        if (bySeek)
                            BufSeek(s->reader(), start, kSeekSet);
                        else
                            while (s->position() < start)
                                BufGetByte(s->reader());
                    }
                    EXPECT_EQ(reading.fast(fast.state()), reading.byBytes(slow.reader()));
                    EXPECT_EQ(fast.position(), slow.position());
                    EXPECT_EQ(fast.log(), slow.log());
                    // And the reader stands where the next byte is the same.
                    EXPECT_EQ(BufGetByte(fast.reader()), BufGetByte(slow.reader()));
                    EXPECT_EQ(fast.log(), slow.log());
                }
            }
        }
    }
}

// Records of three to nine words whose headers fall on every offset around
// the window's end, read by their headers and passed over by their sizes,
// then past the end of the data. The header gives what its six bytes read
// one at a time give; the function it guesses for the record that follows
// is that record's, or none.
TEST(FastPaths, RecordHeadersGiveWhatByteByByteReadingGives) {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> starts;
    std::vector<uint16_t> functions;
    for (uint16_t i = 0; bytes.size() < 2 * 2048 + 100; ++i) {
        const uint32_t words = 3 + i % 7;
        const auto function = static_cast<uint16_t>(0x0100 + i);
        starts.push_back(static_cast<uint32_t>(bytes.size()));
        functions.push_back(function);
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<uint8_t>(words >> (8 * b)));
        bytes.push_back(static_cast<uint8_t>(function));
        bytes.push_back(static_cast<uint8_t>(function >> 8));
        for (uint32_t p = 6; p < words * 2; ++p)
            bytes.push_back(PatternAt(p));
    }
    const auto functionAt = [&](uint32_t position) -> uint16_t {
        for (size_t i = 0; i < starts.size(); ++i)
            if (starts[i] == position)
                return functions[i];
        return META_EOF;
    };

    for (uint32_t delivery : {UINT32_MAX, 1000u, 5u}) {
        SCOPED_TRACE("delivery " + std::to_string(delivery));
        Stream fast(bytes, delivery);
        Stream slow(bytes, delivery);
        size_t guessed = 0;
        for (size_t record = 0; record < starts.size() + 2; ++record) {
            SCOPED_TRACE("record " + std::to_string(record));
            uint32_t start = 0;
            uint16_t following = 0;
            const bool passable = ReadRecordHeader(fast.state(), start, following);

            const uint32_t slowStart = slow.position();
            const uint32_t low = WordByBytes(slow.reader());
            const uint32_t words = low | WordByBytes(slow.reader()) << 16;
            const auto function = static_cast<uint16_t>(WordByBytes(slow.reader()));

            EXPECT_EQ(start, slowStart);
            EXPECT_EQ(fast.state().recordBytes, words * 2);
            EXPECT_EQ(fast.state().recordFunction, function);
            EXPECT_EQ(passable,
                      words >= 3 && uint64_t{slowStart} + uint64_t{words} * 2 <= 0xFFFFFFFFu);
            EXPECT_EQ(fast.position(), slow.position());
            EXPECT_EQ(fast.log(), slow.log());
            if (following != META_EOF) {
                EXPECT_EQ(following, functionAt(start + words * 2));
                ++guessed;
            }
            if (!passable)
                continue;
            SkipRecordRest(fast.state(), kRecordHeaderBytes);
            BufSeek(slow.reader(), words * 2 - kRecordHeaderBytes, kSeekCurrent);
            EXPECT_EQ(fast.position(), slow.position());
            EXPECT_EQ(fast.log(), slow.log());
        }
        // Whole windows hold most next headers; 5-byte windows hold none.
        if (delivery == UINT32_MAX) {
            EXPECT_GT(guessed, starts.size() / 2);
        } else if (delivery == 5u) {
            EXPECT_EQ(guessed, 0u);
        }
    }
}

// Open, section and slices over a host file that delivers at most
// maxDelivery bytes per read; every routine call, each followed by the
// position the reader reports when the host asks from inside the routine.
// With seekAway the host also moves the reader far past the end from inside
// every third drawing call, which the filter undoes by going on at the next
// record.
std::vector<std::string> CallsDelivered(const std::vector<uint8_t> &bytes, uint32_t maxDelivery,
                                        const host::BreakAnswer &answer, bool seekAway = false) {
    host::MemoryHostFile file(bytes);
    file.faults.maxDelivery = maxDelivery;
    host::Session session(file.file());
    if (!session.ready())
        return {"no session"};
    session.recorder().answer = answer;
    std::vector<std::string> positions;
    size_t drawings = 0;
    session.recorder().onCall = [&](const host::HostCall &call) {
        KyStreamTell(session.reader(), session.instance());
        uint8_t saved[WMFS_SAVE_AREA_BYTES];
        KyGetData(saved, session.instance());
        uint32_t position;
        std::memcpy(&position, saved, sizeof position);
        positions.push_back("at " + std::to_string(position));
        if (seekAway && call.id == RTN_DRAW_GRAPHIC_OBJECT && ++drawings % 3 == 0) {
            const uint32_t away = 1000000;
            std::memcpy(saved, &away, sizeof away);
            KySetData(saved, session.instance());
            KyStreamSeek(session.reader(), session.instance());
        }
    };
    if (session.Open(FILE_TYPE_WORD_METAFILE) != WMFS_STATUS_OK)
        return {"not opened"};
    session.Section();
    session.ReadToEnd(100000);
    session.Close();
    const std::vector<std::string> calls = Summaries(session.recorder().calls);
    std::vector<std::string> result;
    for (size_t i = 0; i < calls.size(); ++i) {
        result.push_back(calls[i]);
        result.push_back(i < positions.size() ? positions[i] : "no position");
    }
    return result;
}

// Small records of every kind the record loop chooses between, strings, and records
// whose size does not match what their handler reads (so that the handler
// the loop guessed from the size is the wrong one), put at every offset
// around the first window's end by a padding record in front, and a picture
// whose last header runs past the end of the data.
std::vector<uint8_t> SmallRecordPicture(uint32_t paddingWords, bool cutShort) {
    build::MetafileBuilder b;
    b.SetWindowOrg(0, 0).SetWindowExt(1000, 1000);
    // An escape up to 90 bytes before the window's end, and as many words more.
    const uint32_t words = (2048 - 90 - b.Offset()) / 2 + paddingWords;
    b.RecordWithSize(words, META_ESCAPE, std::vector<uint8_t>(words * 2 - 6, 0));
    for (int round = 0; round < 3; ++round) {
        b.MoveTo(10, 20).LineTo(-30, 40).Rectangle({1, 2, 300, 400});
        b.SetTextColor({1, 2, 3, 0}).SetBkMode(1).SetBkMode(2).SetPixel(5, 6, {7, 8, 9, 0});
        b.Polyline({{1, 1}, {2, 2}, {3, 3}}).RoundRect({0, 0, 50, 60}, 5, 6);
        b.Arc({1, 2, 3, 4}, {5, 6}, {7, 8}).Pie({-1, -2, 30, 40}, {0, 1}, {2, 3});
        b.Chord({9, 8, 7, 6}, {5, 4}, {3, 2}).SetPixel(-7, 8, {1, 0, 0, 1});
        // Passed over by a host without the extension routines.
        b.SetTextCharExtra(-3).SetRop2(7).SaveDc().OffsetWindowOrg(2, 0).RestoreDc(-1);
        // Three words for a rectangle: its parameters are the next record.
        b.RecordWithSize(3, META_RECTANGLE).SetBkMode(1);
        // Three for a line, its parameters the next record's header.
        b.RecordWithSize(3, META_LINETO).SetPolyFillMode(2);
        // Eight for a move: the spare words hold what looks like a header.
        b.RecordWithSize(8, META_MOVETO, {1, 0, 2, 0, 3, 0, 0, 0, 0x0A, 0x0A});
        // A function the loop does not handle, passed over by its size.
        b.RecordWithSize(5, 0x0A0A, {1, 2, 3, 4});
        b.SetTextColor({4, 5, 6, 0}).Ellipse({3, 4, 5, 6});
        // A palette index for a colour, and a mode with words after it.
        b.SetTextColor({7, 0, 0, 1}).RecordWithSize(6, META_SETBKMODE, {1, 0, 2, 0, 1, 0});
        b.SetBkColor({9, 8, 7, 0}).RecordWithSize(5, META_SETPOLYFILLMODE, {1, 0, 9, 9});
        b.TextOut(7, 8, "a string of some length").TextOut(9, 10, "odd");
        b.ExtTextOut(1, 2, 4, {0, 0, 90, 20}, "clipped", {5, 6, 7, 8, 9, 10, 11});
    }
    if (cutShort) {
        std::vector<uint8_t> bytes = b.Bytes();
        const std::vector<uint8_t> header = {5, 0, 0, 0, 0x1B};
        bytes.insert(bytes.end(), header.begin(), header.end());
        return bytes;
    }
    b.Eof();
    return b.Bytes();
}

TEST(FastPaths, PicturesMakeTheCallsOfOneByteDeliveries) {
    for (uint32_t padding = 0; padding < 16; ++padding) {
        for (bool cutShort : {false, true}) {
            for (bool everyRecord : {true, false}) {
                SCOPED_TRACE("padding " + std::to_string(padding) +
                             (cutShort ? ", cut short" : "") +
                             (everyRecord ? ", a slice per drawing" : ", one slice"));
                const std::vector<uint8_t> bytes = SmallRecordPicture(padding, cutShort);
                const host::BreakAnswer answer =
                    everyRecord ? host::AnswerEveryRecord() : host::AnswerAtEndOnly();
                const std::vector<std::string> reference = CallsDelivered(bytes, 1, answer);
                // All three rounds were read.
                ASSERT_EQ(std::count(reference.begin(), reference.end(),
                                     "DrawGraphicObject GO_ELLIPSE 16 {3,4,5,6}"),
                          3);
                EXPECT_EQ(CallsDelivered(bytes, UINT32_MAX, answer), reference);
                EXPECT_EQ(CallsDelivered(bytes, 1000, answer), reference);
                // A host that moves the reader away from inside its routine
                // still gets every record.
                const std::vector<std::string> seeking = CallsDelivered(bytes, 1, answer, true);
                ASSERT_EQ(std::count(seeking.begin(), seeking.end(),
                                     "DrawGraphicObject GO_ELLIPSE 16 {3,4,5,6}"),
                          3);
                EXPECT_EQ(CallsDelivered(bytes, UINT32_MAX, answer, true), seeking);
            }
        }
    }
}

} // namespace
