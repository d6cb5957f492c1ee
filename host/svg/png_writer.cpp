#include "png_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace wmfs::svg {
namespace {

constexpr uint32_t kMinMatch = 3, kMaxMatch = 258;
// Bytes kept behind the last position tokenized before more data comes, so
// that a match is never cut short by where a write happened to end.
constexpr uint32_t kLookahead = kMaxMatch + 8;
constexpr uint32_t kMaxWindow = 32768;
// The search, chosen by measuring speed and size on the corpus and on large
// files of small random bitmaps: up to 8 earlier positions of the same 4-byte
// hash, a match of 32 bytes taken at once, one step of lazy matching, the
// bytes of matches up to 16 long entered into the hash, and after 32 bytes
// in a row without a match one byte more passed over per 32.
constexpr uint32_t kChain = 8, kNiceMatch = 32, kInsertUpTo = 16, kSkipShift = 5;
constexpr uint32_t kBlockBytes = 65536;
// Compressed bytes gathered before an IDAT chunk is written.
constexpr size_t kIdatBytes = 32768;

constexpr std::array<std::array<uint32_t, 256>, 8> kCrcTables = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}();

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code's lengths are sent.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Length code (0 for 257) of each match length 3..258.
constexpr std::array<uint8_t, 259> kLengthCode = [] {
    std::array<uint8_t, 259> t{};
    for (uint32_t c = 0; c < 29; ++c) {
        const uint32_t last = c == 28 ? 258 : kLengthBase[c] + (1u << kLengthExtra[c]) - 1;
        for (uint32_t len = kLengthBase[c]; len <= last && len <= 258; ++len)
            t[len] = static_cast<uint8_t>(c);
    }
    t[258] = 28; // 258 has a code of its own, not 227's last extra value
    return t;
}();

// Distance code of distance d: [d - 1] below 257, else [256 + ((d - 1) >> 7)].
constexpr std::array<uint8_t, 512> kDistanceCode = [] {
    std::array<uint8_t, 512> t{};
    for (uint32_t c = 0; c < 30; ++c)
        for (uint32_t d = kDistanceBase[c]; d < kDistanceBase[c] + (1u << kDistanceExtra[c]); ++d) {
            if (d <= 256)
                t[d - 1] = static_cast<uint8_t>(c);
            else
                t[256 + ((d - 1) >> 7)] = static_cast<uint8_t>(c);
        }
    return t;
}();

uint32_t DistanceCode(uint32_t distance) {
    return distance <= 256 ? kDistanceCode[distance - 1]
                           : kDistanceCode[256 + ((distance - 1) >> 7)];
}

uint32_t Load32(const uint8_t *p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// How many of the first limit bytes at a and b agree.
uint32_t Common(const uint8_t *a, const uint8_t *b, uint32_t limit) {
    uint32_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (n + 8 <= limit) {
            uint64_t x, y;
            std::memcpy(&x, a + n, 8);
            std::memcpy(&y, b + n, 8);
            if (x != y)
                return n + static_cast<uint32_t>(std::countr_zero(x ^ y) / 8);
            n += 8;
        }
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

void PutBig32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

} // namespace

void CodeLengths(const uint32_t *freq, uint32_t n, uint32_t limit, uint8_t *lengths) {
    uint16_t symbols[286];
    uint32_t count = 0;
    uint32_t most = 0;
    for (uint32_t i = 0; i < n; ++i) {
        lengths[i] = 0;
        if (freq[i] != 0) {
            symbols[count++] = static_cast<uint16_t>(i);
            most = std::max(most, freq[i]);
        }
    }
    if (count < 2) {
        for (uint32_t i = 0; i < n; ++i)
            if (freq[i] != 0)
                lengths[i] = 1;
        for (uint32_t i = 0; i < n && count < 2; ++i)
            if (freq[i] == 0) {
                lengths[i] = 1;
                ++count;
            }
        return;
    }
    // By count, ties by symbol: a stable radix sort of the counts a byte at a
    // time over symbols listed in order, since this runs for every block and
    // a comparison sort of 286 symbols cost more than the rest of the code.
    uint16_t spare[286];
    for (uint32_t shift = 0; shift < 32 && (most >> shift) != 0; shift += 8) {
        uint32_t start[257] = {};
        for (uint32_t i = 0; i < count; ++i)
            ++start[((freq[symbols[i]] >> shift) & 0xFF) + 1];
        if (start[((freq[symbols[0]] >> shift) & 0xFF) + 1] == count)
            continue; // one digit for all: nothing moves
        for (uint32_t d = 1; d < 257; ++d)
            start[d] += start[d - 1];
        for (uint32_t i = 0; i < count; ++i)
            spare[start[(freq[symbols[i]] >> shift) & 0xFF]++] = symbols[i];
        std::memcpy(symbols, spare, count * sizeof symbols[0]);
    }
    // Two queues: the leaves in order of weight, and the inner nodes, which
    // are made in order of weight too.
    uint32_t weight[2 * 286], parent[2 * 286];
    for (uint32_t i = 0; i < count; ++i)
        weight[i] = freq[symbols[i]];
    // A weight past every real one stands for an empty queue of inner nodes,
    // so that choosing between the queues needs no branch the data decides.
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t leaf = 0, inner = count, made = count;
    auto take = [&] {
        const uint32_t innerWeight = inner == made ? kNone : weight[inner];
        const bool fromLeaf = leaf < count && weight[leaf] <= innerWeight;
        const uint32_t taken = fromLeaf ? leaf : inner;
        leaf += fromLeaf ? 1 : 0;
        inner += fromLeaf ? 0 : 1;
        return taken;
    };
    while (made < 2 * count - 1) {
        const uint32_t a = take(), b = take();
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
        ++made;
    }
    // A node's parent comes after it, so depths follow from the root down;
    // leaves are counted by two tallies in turn, which keeps one count's
    // increments from waiting on each other.
    uint32_t depth[2 * 286];
    depth[made - 1] = 0;
    for (uint32_t i = made - 1; i-- > count;)
        depth[i] = depth[parent[i]] + 1;
    uint32_t perLength[2 * 286] = {}, other[2 * 286] = {};
    uint32_t longest = 0;
    uint32_t at = 0;
    for (; at + 2 <= count; at += 2) {
        const uint32_t d0 = depth[parent[at]] + 1, d1 = depth[parent[at + 1]] + 1;
        ++perLength[d0];
        ++other[d1];
        longest = std::max({longest, d0, d1});
    }
    if (at < count) {
        const uint32_t d = depth[parent[at]] + 1;
        ++perLength[d];
        longest = std::max(longest, d);
    }
    for (uint32_t d = 1; d <= longest; ++d)
        perLength[d] += other[d];
    // Too deep: move pairs of the deepest leaves up, splitting a shallower
    // leaf to make room, which keeps the code complete.
    for (uint32_t i = longest; i > limit; --i) {
        while (perLength[i] > 0) {
            uint32_t j = i - 2;
            while (perLength[j] == 0)
                --j;
            perLength[i] -= 2;
            perLength[i - 1] += 1;
            perLength[j + 1] += 2;
            perLength[j] -= 1;
        }
    }
    // The rarest symbols get the longest codes.
    uint32_t next = 0;
    for (uint32_t len = std::min(longest, limit); len >= 1; --len)
        for (uint32_t k = 0; k < perLength[len]; ++k)
            lengths[symbols[next++]] = static_cast<uint8_t>(len);
}

namespace {

// The fixed Huffman code's lengths: the 288 literal and length symbols, then
// the 30 distances.
constexpr std::array<uint8_t, 288 + 30> kFixedLengths = [] {
    std::array<uint8_t, 288 + 30> t{};
    for (uint32_t s = 0; s < 288; ++s)
        t[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    for (uint32_t c = 288; c < t.size(); ++c)
        t[c] = 5;
    return t;
}();

// The bits the n symbols of freq take in a code of those lengths.
uint64_t CodeBits(const uint32_t *freq, const uint8_t *lengths, uint32_t n) {
    uint64_t bits = 0;
    for (uint32_t s = 0; s < n; ++s)
        bits += uint64_t{freq[s]} * lengths[s];
    return bits;
}

// Canonical codes for the lengths, bit-reversed since deflate sends them
// from their first bit on.
void CanonicalCodes(const uint8_t *lengths, uint32_t n, uint16_t *codes) {
    uint32_t perLength[16] = {};
    for (uint32_t i = 0; i < n; ++i)
        ++perLength[lengths[i]];
    perLength[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (uint32_t len = 1; len < 16; ++len) {
        code = (code + perLength[len - 1]) << 1;
        next[len] = code;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t len = lengths[i];
        if (len == 0) {
            codes[i] = 0;
            continue;
        }
        uint32_t c = next[len]++, reversed = 0;
        for (uint32_t k = 0; k < len; ++k, c >>= 1)
            reversed = (reversed << 1) | (c & 1);
        codes[i] = static_cast<uint16_t>(reversed);
    }
}

// A code-length sequence in the run-length form a dynamic block sends:
// symbol in the low byte, its extra bits' value above.
uint32_t RunLengths(const uint8_t *lengths, uint32_t n, uint16_t *out, uint32_t *freq) {
    uint32_t count = 0;
    auto put = [&](uint32_t symbol, uint32_t extra) {
        out[count++] = static_cast<uint16_t>(symbol | (extra << 8));
        ++freq[symbol];
    };
    for (uint32_t i = 0; i < n;) {
        const uint8_t len = lengths[i];
        uint32_t run = 1;
        while (i + run < n && lengths[i + run] == len)
            ++run;
        i += run;
        if (len == 0) {
            while (run >= 11) {
                const uint32_t k = std::min<uint32_t>(run, 138);
                put(18, k - 11);
                run -= k;
            }
            if (run >= 3) {
                put(17, run - 3);
                run = 0;
            }
        } else {
            put(len, 0);
            --run;
            while (run >= 3) {
                const uint32_t k = std::min<uint32_t>(run, 6);
                put(16, k - 3);
                run -= k;
            }
        }
        for (; run > 0; --run)
            put(len, 0);
    }
    return count;
}

constexpr uint8_t kRunExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

} // namespace

uint32_t Crc32(uint32_t crc, const uint8_t *data, size_t size) {
    const auto &t = kCrcTables;
    uint32_t c = ~crc;
    while (size >= 8) {
        const uint32_t a = c ^ Load32(data), b = Load32(data + 4);
        c = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
            t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
        data += 8;
        size -= 8;
    }
    while (size-- > 0)
        c = t[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t Adler32(uint32_t adler, const uint8_t *data, size_t size) {
    // 5552 bytes is the most that can be summed before the sums must be
    // reduced to stay within 32 bits.
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size > 0) {
        size_t n = std::min<size_t>(size, 5552);
        size -= n;
        // Sixteen bytes a step: b gains 16 times a and each byte by how
        // many of the step's sums it is in, which breaks the chain of
        // additions one byte after another.
        for (; n >= 16; n -= 16, data += 16) {
            uint32_t sum = 0, weighted = 0;
            for (uint32_t k = 0; k < 16; ++k) {
                sum += data[k];
                weighted += (16 - k) * data[k];
            }
            b += 16 * a + weighted;
            a += sum;
        }
        for (; n > 0; --n) {
            a += *data++;
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return (b << 16) | a;
}

void Deflater::Start(uint64_t expected) {
    window_ = 1024;
    while (window_ < kMaxWindow && window_ < expected)
        window_ <<= 1;
    hashBits_ = static_cast<uint32_t>(std::countr_zero(window_));
    const uint64_t block = std::clamp<uint64_t>(expected, 2 * kLookahead, kBlockBytes);
    capacity_ = window_ + static_cast<uint32_t>(block);
    // Grown only: what an earlier stream left in them is never read, since
    // each is written before it is read.
    if (buffer_.size() < capacity_)
        buffer_.resize(capacity_);
    if (tokens_.size() < capacity_)
        tokens_.resize(capacity_);
    head_.assign(size_t{1} << hashBits_, -1);
    prev_.assign(window_, -1);
    fill_ = pos_ = blockStart_ = tokenCount_ = 0;
    std::fill(std::begin(litFreq_), std::end(litFreq_), 0u);
    std::fill(std::begin(distFreq_), std::end(distFreq_), 0u);
    adler_ = 1;
    bitBuffer_ = 0;
    bitCount_ = 0;
    headerDone_ = finished_ = false;
    out_.clear();
}

void Deflater::Write(const uint8_t *data, size_t size) {
    adler_ = Adler32(adler_, data, size);
    while (size > 0) {
        const size_t n = std::min<size_t>(size, capacity_ - fill_);
        std::memcpy(buffer_.data() + fill_, data, n);
        fill_ += static_cast<uint32_t>(n);
        data += n;
        size -= n;
        if (fill_ == capacity_) {
            Tokenize(fill_ - kLookahead);
            FlushBlock(false);
            Slide();
        }
    }
}

void Deflater::Finish() {
    if (finished_)
        return;
    Tokenize(fill_);
    FlushBlock(true);
    AlignToByte();
    uint8_t check[4];
    PutBig32(check, adler_);
    out_.insert(out_.end(), check, check + 4);
    finished_ = true;
}

void Deflater::Tokenize(uint32_t end) {
    const uint8_t *b = buffer_.data();
    const uint32_t shift = 32 - hashBits_;
    int32_t *head = head_.data();
    int32_t *prev = prev_.data();
    const uint32_t mask = window_ - 1;
    uint32_t p = pos_;
    uint32_t misses = 0;
    auto hashAt = [&](uint32_t q) { return (Load32(b + q) * 0x9E3779B1u) >> shift; };
    auto insert = [&](uint32_t q) {
        const uint32_t h = hashAt(q);
        prev[q & mask] = head[h];
        head[h] = static_cast<int32_t>(q);
    };
    // Enters q and returns its longest match among the candidates, 0 when
    // none has kMinMatch bytes.
    auto find = [&](uint32_t q, uint32_t &distance) {
        const uint32_t h = hashAt(q);
        int32_t c = head[h];
        prev[q & mask] = c;
        head[h] = static_cast<int32_t>(q);
        const uint32_t limit = std::min(kMaxMatch, fill_ - q);
        uint32_t best = 0;
        for (uint32_t tries = kChain; tries > 0 && c >= 0; --tries) {
            const auto from = static_cast<uint32_t>(c);
            if (q - from > window_)
                break;
            if (best < limit && b[from + best] == b[q + best]) {
                const uint32_t len = Common(b + from, b + q, limit);
                if (len > best) {
                    best = len;
                    distance = q - from;
                    if (len >= kNiceMatch)
                        break;
                }
            }
            const int32_t next = prev[from & mask];
            if (next >= c) // the slot was taken by a later position
                break;
            c = next;
        }
        return best >= kMinMatch ? best : 0;
    };
    uint32_t *tokens = tokens_.data();
    uint32_t count = tokenCount_;
    auto literal = [&](uint32_t q) {
        ++litFreq_[b[q]];
        tokens[count++] = b[q];
    };
    while (p < end) {
        if (p + 4 > fill_) { // the stream's last bytes
            literal(p++);
            continue;
        }
        uint32_t distance = 0;
        uint32_t len = find(p, distance);
        if (len == 0) {
            // Long without a match, the data may not compress: look less often.
            literal(p++);
            ++misses;
            for (uint32_t k = misses >> kSkipShift; k > 0 && p < end; --k)
                literal(p++);
            continue;
        }
        misses = 0;
        // One step of lazy matching: a longer match at the next byte wins.
        uint32_t entered = p + 1;
        if (len < kNiceMatch && p + 5 <= fill_) {
            uint32_t later = 0;
            const uint32_t next = find(p + 1, later);
            entered = p + 2;
            if (next > len) {
                literal(p++);
                len = next;
                distance = later;
            }
        }
        tokens[count++] = (len << 16) | distance;
        ++litFreq_[257 + kLengthCode[len]];
        ++distFreq_[DistanceCode(distance)];
        const uint32_t stop = p + len;
        // Short matches have their bytes entered too, long ones are skipped
        // over for speed.
        if (len <= kInsertUpTo)
            for (uint32_t q = entered; q < stop && q + 4 <= fill_; ++q)
                insert(q);
        p = stop;
    }
    pos_ = p;
    tokenCount_ = count;
}

void Deflater::Slide() {
    const uint32_t shift = pos_ - window_;
    std::memmove(buffer_.data(), buffer_.data() + shift, fill_ - shift);
    fill_ -= shift;
    pos_ -= shift;
    blockStart_ = pos_;
    const auto s = static_cast<int32_t>(shift);
    for (int32_t &h : head_)
        h = h >= s ? h - s : -1;
    // A position's link lives in the slot of its number modulo the window;
    // the shift need not be a multiple of the window, so the links move to
    // the slots of their new numbers.
    std::rotate(prev_.begin(), prev_.begin() + (shift & (window_ - 1)), prev_.end());
    for (int32_t &h : prev_)
        h = h >= s ? h - s : -1;
}

void Deflater::PutBits(uint32_t bits, uint32_t count) {
    bitBuffer_ |= uint64_t{bits} << bitCount_;
    bitCount_ += count;
    if (bitCount_ >= 32) {
        const size_t at = out_.size();
        out_.resize(at + 4);
        for (int k = 0; k < 4; ++k)
            out_[at + static_cast<size_t>(k)] = static_cast<uint8_t>(bitBuffer_ >> (8 * k));
        bitBuffer_ >>= 32;
        bitCount_ -= 32;
    }
}

void Deflater::AlignToByte() {
    while (bitCount_ > 0) {
        out_.push_back(static_cast<uint8_t>(bitBuffer_));
        bitBuffer_ >>= 8;
        bitCount_ = bitCount_ > 8 ? bitCount_ - 8 : 0;
    }
    bitBuffer_ = 0;
}

void Deflater::FlushBlock(bool last) {
    if (!headerDone_) {
        // The window size the decoder needs, as a power of two past 256.
        const uint32_t info = static_cast<uint32_t>(std::countr_zero(window_)) - 8;
        const uint32_t cmf = (info << 4) | 8;
        const uint32_t flg = (31 - (cmf << 8) % 31) % 31; // the fastest level, no dictionary
        out_.push_back(static_cast<uint8_t>(cmf));
        out_.push_back(static_cast<uint8_t>(flg));
        headerDone_ = true;
    }
    ++litFreq_[256];
    // The three ways of sending the block, in bits; extra bits count the same
    // in both Huffman forms.
    uint64_t extra = 0;
    for (uint32_t c = 0; c < 29; ++c)
        extra += uint64_t{litFreq_[257 + c]} * kLengthExtra[c];
    for (uint32_t c = 0; c < 30; ++c)
        extra += uint64_t{distFreq_[c]} * kDistanceExtra[c];
    const uint8_t *fixedLit = kFixedLengths.data(), *fixedDist = fixedLit + 288;
    const uint64_t fixed =
        3 + extra + CodeBits(litFreq_, fixedLit, 286) + CodeBits(distFreq_, fixedDist, 30);
    const uint64_t bytes = pos_ - blockStart_;
    const uint64_t pieces = std::max<uint64_t>(1, (bytes + 65534) / 65535);
    const uint64_t stored = 8 * bytes + pieces * 40 + 8;

    uint8_t litLen[286], distLen[30];
    CodeLengths(litFreq_, 286, 15, litLen);
    CodeLengths(distFreq_, 30, 15, distLen);
    uint64_t dynamic =
        3 + 5 + 5 + 4 + extra + CodeBits(litFreq_, litLen, 286) + CodeBits(distFreq_, distLen, 30);
    uint32_t hlit = 286, hdist = 30;
    while (hlit > 257 && litLen[hlit - 1] == 0)
        --hlit;
    while (hdist > 1 && distLen[hdist - 1] == 0)
        --hdist;
    uint8_t all[286 + 30];
    std::memcpy(all, litLen, hlit);
    std::memcpy(all + hlit, distLen, hdist);
    uint16_t runs[286 + 30];
    uint32_t runFreq[19] = {};
    const uint32_t runCount = RunLengths(all, hlit + hdist, runs, runFreq);
    uint8_t runLen[19];
    CodeLengths(runFreq, 19, 7, runLen);
    uint32_t hclen = 19;
    while (hclen > 4 && runLen[kCodeLengthOrder[hclen - 1]] == 0)
        --hclen;
    dynamic += 3 * hclen;
    for (uint32_t s = 0; s < 19; ++s)
        dynamic += uint64_t{runFreq[s]} * (runLen[s] + kRunExtraBits[s]);

    if (stored <= fixed && stored <= dynamic) {
        SendStored(last);
    } else if (fixed <= dynamic) {
        uint16_t litCodes[288], distCodes[30];
        CanonicalCodes(fixedLit, 288, litCodes);
        CanonicalCodes(fixedDist, 30, distCodes);
        PutBits(last ? 1u : 0u, 1);
        PutBits(1, 2);
        SendTokens(fixedLit, litCodes, fixedDist, distCodes);
    } else {
        uint16_t litCodes[286], distCodes[30], runCodes[19];
        CanonicalCodes(litLen, 286, litCodes);
        CanonicalCodes(distLen, 30, distCodes);
        CanonicalCodes(runLen, 19, runCodes);
        PutBits(last ? 1u : 0u, 1);
        PutBits(2, 2);
        PutBits(hlit - 257, 5);
        PutBits(hdist - 1, 5);
        PutBits(hclen - 4, 4);
        for (uint32_t k = 0; k < hclen; ++k)
            PutBits(runLen[kCodeLengthOrder[k]], 3);
        for (uint32_t k = 0; k < runCount; ++k) {
            const uint32_t s = runs[k] & 0xFF;
            PutBits(runCodes[s], runLen[s]);
            if (kRunExtraBits[s] != 0)
                PutBits(runs[k] >> 8, kRunExtraBits[s]);
        }
        SendTokens(litLen, litCodes, distLen, distCodes);
    }
    tokenCount_ = 0;
    std::fill(std::begin(litFreq_), std::end(litFreq_), 0u);
    std::fill(std::begin(distFreq_), std::end(distFreq_), 0u);
    blockStart_ = pos_;
}

void Deflater::SendTokens(const uint8_t *litLen, const uint16_t *litCodes, const uint8_t *distLen,
                          const uint16_t *distCodes) {
    for (uint32_t k = 0; k < tokenCount_; ++k) {
        const uint32_t t = tokens_[k];
        if (t < 256) {
            PutBits(litCodes[t], litLen[t]);
            continue;
        }
        const uint32_t len = t >> 16, distance = t & 0xFFFF;
        const uint32_t lc = kLengthCode[len];
        PutBits(litCodes[257 + lc] | ((len - kLengthBase[lc]) << litLen[257 + lc]),
                litLen[257 + lc] + kLengthExtra[lc]);
        const uint32_t dc = DistanceCode(distance);
        PutBits(distCodes[dc] | ((distance - kDistanceBase[dc]) << distLen[dc]),
                distLen[dc] + kDistanceExtra[dc]);
    }
    PutBits(litCodes[256], litLen[256]);
}

void Deflater::SendStored(bool last) {
    const uint8_t *data = buffer_.data() + blockStart_;
    uint32_t left = pos_ - blockStart_;
    do {
        const uint32_t n = std::min<uint32_t>(left, 65535);
        left -= n;
        PutBits(last && left == 0 ? 1u : 0u, 1);
        PutBits(0, 2);
        AlignToByte();
        const uint8_t lengths[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                                    static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)};
        out_.insert(out_.end(), lengths, lengths + 4);
        out_.insert(out_.end(), data, data + n);
        data += n;
    } while (left > 0);
}

PngWriter::PngWriter(const ByteOut &out, Deflater &deflater, uint32_t width, uint32_t height,
                     uint8_t depth, bool paletted, const uint8_t *palette, uint32_t entries)
    : out_(out), paletted_(paletted),
      rowBytes_(static_cast<uint32_t>((uint64_t{width} * depth * (paletted ? 1 : 3) + 7) / 8)),
      line_(size_t{rowBytes_} + 1), deflater_(deflater) {
    deflater_.Start(uint64_t{height} * (uint64_t{rowBytes_} + 1));
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out_(kSignature, sizeof kSignature);
    uint8_t header[13];
    PutBig32(header, width);
    PutBig32(header + 4, height);
    header[8] = depth;
    header[9] = paletted ? 3 : 2;
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filters, not interlaced
    Chunk("IHDR", header, sizeof header);
    if (paletted)
        Chunk("PLTE", palette, size_t{entries} * 3);
    line_[0] = paletted ? 0 : 1; // no filter, or Sub
}

void PngWriter::Row(const uint8_t *row) {
    uint8_t *o = line_.data() + 1;
    if (paletted_) {
        std::memcpy(o, row, rowBytes_);
    } else {
        const uint32_t n = std::min<uint32_t>(3, rowBytes_);
        std::memcpy(o, row, n);
        uint32_t i = 3;
        // Eight bytes a step, each subtracted on its own: the high bits are
        // set aside so that no borrow crosses into the next byte.
        constexpr uint64_t kHigh = 0x8080808080808080u;
        for (; i + 8 <= rowBytes_; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, row + i, 8);
            std::memcpy(&y, row + i - 3, 8);
            const uint64_t d = ((x | kHigh) - (y & ~kHigh)) ^ ((x ^ ~y) & kHigh);
            std::memcpy(o + i, &d, 8);
        }
        for (; i < rowBytes_; ++i)
            o[i] = static_cast<uint8_t>(row[i] - row[i - 3]);
    }
    deflater_.Write(line_.data(), line_.size());
    SendIdat(false);
}

void PngWriter::Finish() {
    deflater_.Finish();
    SendIdat(true);
    Chunk("IEND", nullptr, 0);
}

void PngWriter::SendIdat(bool all) {
    std::vector<uint8_t> &data = deflater_.Out();
    if (data.size() >= kIdatBytes || (all && !data.empty())) {
        Chunk("IDAT", data.data(), data.size());
        data.clear();
    }
}

void PngWriter::Chunk(const char *type, const uint8_t *data, size_t size) {
    uint8_t head[8];
    PutBig32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    out_(head, 8);
    uint32_t crc = Crc32(0, head + 4, 4);
    if (size > 0) {
        out_(data, size);
        crc = Crc32(crc, data, size);
    }
    uint8_t tail[4];
    PutBig32(tail, crc);
    out_(tail, 4);
}

} // namespace wmfs::svg
