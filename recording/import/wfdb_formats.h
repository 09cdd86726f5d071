#pragma once
// The signal formats of WFDB records: one table gives each format's packing,
// the bits of a sample, and the group of bytes its samples come in; the
// decoders, the sample counts and the invalid values all read it.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tracemark {

/// How a format lays its samples into bytes.
enum class WfdbPacking {
    Differences8,  ///< format 8: signed byte differences, summed from the initial value
    Little16,      ///< format 16
    Big16,         ///< format 61
    Offset16,      ///< format 160: offset binary
    Little24,      ///< format 24
    Little32,      ///< format 32
    Offset8,       ///< format 80: offset binary
    Pairs12,       ///< format 212: two 12-bit samples in three bytes
    Words10,       ///< format 310: three 10-bit samples in two 16-bit words
    Word10,        ///< format 311: three 10-bit samples in one 32-bit word, from the low end
    Flac,          ///< formats 508, 516, 524: a FLAC stream, decoded by libFLAC
};

struct WfdbFormat {
    int code = 0;
    WfdbPacking packing = WfdbPacking::Little16;
    int bits = 0;  ///< of one sample
    /// A group of groupBytes bytes holds groupSamples samples and starts a
    /// sample at its first byte; the k-th sample of a group needs its first
    /// bytesFor[k] bytes. (A FLAC stream counts as groups of one byte.)
    int groupSamples = 1, groupBytes = 1;
    std::array<int, 3> bytesFor{};
};

/// The format's row of the table; nullptr for a format the reader does not decode.
const WfdbFormat* findWfdbFormat(int format);

/// The formats the reader decodes.
bool wfdbFormatKnown(int format);

/// The FLAC formats 508, 516 and 524: a FLAC stream of 8, 16 or 24 bits.
bool wfdbFlacFormat(int format);

/// The value a format stores for a missing sample ("invalid"); none for the
/// difference format 8.
std::optional<int> wfdbInvalidValue(int format);

/// How many whole samples `bytes` bytes of a signal file in `format` hold.
int64_t wfdbSamplesIn(int format, int64_t bytes);

/// Decodes the first `count` samples of `bytes` (which must hold them) in
/// file order (frame after frame, each frame signal after signal). Format 8
/// gives its differences as they are stored.
std::vector<int> decodeWfdbSamples(int format, std::string_view bytes, int64_t count);

namespace detail {

inline int signExtend(unsigned value, int bits) {
    unsigned sign = 1u << (bits - 1);
    return static_cast<int>((value ^ sign)) - static_cast<int>(sign);
}

}  // namespace detail

/// Calls visit(value) for the first count samples of bytes, in file order
/// (nothing for a FLAC stream, which libFLAC decodes).
template <typename Visit>
void forEachWfdbSample(const WfdbFormat& format, std::string_view bytes, int64_t count, Visit visit) {
    using detail::signExtend;
    auto byte = [&bytes](int64_t at) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])); };
    auto limited = [&bytes](int64_t at) {
        return at < static_cast<int64_t>(bytes.size())
                   ? static_cast<unsigned>(static_cast<unsigned char>(bytes[at]))
                   : 0u;
    };
    int64_t done = 0;
    switch (format.packing) {
        case WfdbPacking::Little16:
            for (; done < count; ++done) visit(signExtend(byte(2 * done) | byte(2 * done + 1) << 8, 16));
            return;
        case WfdbPacking::Big16:
            for (; done < count; ++done) visit(signExtend(byte(2 * done) << 8 | byte(2 * done + 1), 16));
            return;
        case WfdbPacking::Offset16:
            for (; done < count; ++done)
                visit(static_cast<int>(byte(2 * done) | byte(2 * done + 1) << 8) - 32768);
            return;
        case WfdbPacking::Little24:
            for (; done < count; ++done)
                visit(signExtend(byte(3 * done) | byte(3 * done + 1) << 8 | byte(3 * done + 2) << 16, 24));
            return;
        case WfdbPacking::Little32:
            for (; done < count; ++done)
                visit(static_cast<int32_t>(byte(4 * done) | byte(4 * done + 1) << 8 |
                                           byte(4 * done + 2) << 16 | byte(4 * done + 3) << 24));
            return;
        case WfdbPacking::Differences8:  // summed by the caller
            for (; done < count; ++done) visit(signExtend(byte(done), 8));
            return;
        case WfdbPacking::Offset8:
            for (; done < count; ++done) visit(static_cast<int>(byte(done)) - 128);
            return;
        case WfdbPacking::Pairs12:
            for (int64_t group = 0; done < count; ++group) {
                unsigned b0 = byte(3 * group), b1 = byte(3 * group + 1), b2 = limited(3 * group + 2);
                visit(signExtend(b0 | (b1 & 0x0f) << 8, 12));
                if (++done < count) visit(signExtend(b2 | (b1 & 0xf0) << 4, 12)), ++done;
            }
            return;
        case WfdbPacking::Words10:
            for (int64_t group = 0; done < count; ++group) {
                unsigned w0 = byte(4 * group) | byte(4 * group + 1) << 8;
                unsigned w1 = limited(4 * group + 2) | limited(4 * group + 3) << 8;
                visit(signExtend(w0 >> 1 & 0x3ff, 10));
                if (++done < count) visit(signExtend(w1 >> 1 & 0x3ff, 10)), ++done;
                if (done < count) visit(signExtend((w0 >> 11 & 0x1f) | (w1 >> 11 & 0x1f) << 5, 10)), ++done;
            }
            return;
        case WfdbPacking::Word10:
            for (int64_t group = 0; done < count; ++group) {
                unsigned w = byte(4 * group) | byte(4 * group + 1) << 8 | limited(4 * group + 2) << 16 |
                             limited(4 * group + 3) << 24;
                for (int k = 0; k < 3 && done < count; ++k, ++done)
                    visit(signExtend(w >> (10 * k) & 0x3ff, 10));
            }
            return;
        case WfdbPacking::Flac:
            return;
    }
}

}  // namespace tracemark
