/*
 * Reads FLAC signal files through libFLAC in three ways: the stream header alone, every sample
 * into one vector, or a window of samples handed one at a time to a visitor. Both decoders work
 * the same way. A libFLAC decoder is owned by a unique_ptr with its delete function, and a small
 * struct goes to libFLAC as client data. A write callback interleaves each frame channel after
 * channel, and an error callback only sets a damaged flag. After processing, finish is called,
 * then the processing result and that flag decide failure.
 */
#include "recording/import/wfdb_flac.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>

#include <memory>

namespace tracemark {

// FLAC__metadata_get_streaminfo fills info from the file's STREAMINFO block; its false return
// covers both a file that cannot be read and one that is not FLAC.
Outcome<FlacStream> flacStreamInfo(const std::string& path) {
    FLAC__StreamMetadata info;
    if (!FLAC__metadata_get_streaminfo(path.c_str(), &info))
        return Outcome<FlacStream>::failure("is not a FLAC stream, or cannot be read");
    const FLAC__StreamMetadata_StreamInfo& stream = info.data.stream_info;
    // total_samples counts samples of one channel, which FlacStream calls frames.
    return FlacStream{static_cast<int>(stream.channels), static_cast<int>(stream.bits_per_sample),
                      static_cast<int64_t>(stream.total_samples)};
}

namespace {

// Client data for keepFrame and noteError: samples grows by every decoded frame, and damaged
// records that libFLAC reported any error.
struct Decoded {
    std::vector<int> samples;
    bool damaged = false;
};

FLAC__StreamDecoderWriteStatus keepFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* data) {
    // data is the pointer given to FLAC__stream_decoder_init_file, here always the Decoded of
    // decodeFlacFile.
    auto& decoded = *static_cast<Decoded*>(data);
    unsigned channels = frame->header.channels;
    // Interleaves the frame: with 2 channels and a block of 3 the order is c0[0] c1[0] c0[1] c1[1]
    // c0[2] c1[2].
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
        for (unsigned c = 0; c < channels; ++c) decoded.samples.push_back(buffer[c][i]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Only marks the stream; decodeFlacFile turns the mark into a failure once processing ends.
void noteError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
    static_cast<Decoded*>(data)->damaged = true;
}

// Client data for passFrame: visit is borrowed from the caller of decodeFlacSamples; skip counts
// interleaved samples still to pass over, left those still to hand over, done those handed over.
struct Streamed {
    const std::function<void(int)>* visit = nullptr;
    int64_t skip = 0, left = 0, done = 0;
    bool damaged = false;
};

FLAC__StreamDecoderWriteStatus passFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* data) {
    auto& streamed = *static_cast<Streamed*>(data);
    const int64_t channels = frame->header.channels;
    unsigned first = 0;
    if (streamed.skip > 0) {  // whole frames before the first sample asked are passed over at once
        // Counted across all channels, the same unit as skip.
        const int64_t frameSamples = channels * frame->header.blocksize;
        if (streamed.skip >= frameSamples) {
            streamed.skip -= frameSamples;
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }
        // In the frame that reaches the first asked sample, whole rows of channels are jumped:
        // with 2 channels and skip 5, first is 2 and skip drops to 1, which the inner loop then
        // passes over at row 2, channel 0.
        first = static_cast<unsigned>(streamed.skip / channels);
        streamed.skip -= static_cast<int64_t>(first) * channels;
    }
    for (unsigned i = first; i < frame->header.blocksize; ++i)
        for (unsigned c = 0; c < channels; ++c) {
            // Handles the part of skip smaller than one row, so the first visited sample may be a
            // later channel of its row.
            if (streamed.skip > 0) {
                --streamed.skip;
                continue;
            }
            // Aborting stops libFLAC in mid frame once count is met; process_until_end_of_stream
            // then returns false, which decodeFlacSamples accepts because left is 0.
            if (streamed.left == 0) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
            (*streamed.visit)(buffer[c][i]);
            --streamed.left;
            ++streamed.done;
        }
    // Aborting when left reaches 0 at a frame's end keeps libFLAC from decoding any further frame.
    return streamed.left == 0 ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT
                              : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void noteStreamError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
    static_cast<Streamed*>(data)->damaged = true;
}

}  // namespace

Outcome<int64_t> decodeFlacSamples(const std::string& path, int64_t skip, int64_t count,
                                   const std::function<void(int)>& visit) {
    using Result = Outcome<int64_t>;
    std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> decoder(FLAC__stream_decoder_new(),
                                                                                 FLAC__stream_decoder_delete);
    if (!decoder) return Result::failure("the FLAC decoder cannot be made");
    Streamed streamed{&visit, skip, count, 0, false};
    // A count of 0 or less visits nothing and never opens the file, so an unreadable path is not
    // reported for it.
    if (count <= 0) return int64_t{0};
    if (FLAC__stream_decoder_init_file(decoder.get(), path.c_str(), passFrame, nullptr, noteStreamError,
                                       &streamed) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return Result::failure("cannot be opened as FLAC");
    // False both for a real failure and for passFrame's abort; the check below tells them apart by
    // whether samples were still wanted.
    bool done = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    FLAC__stream_decoder_finish(decoder.get());
    // A stream that ends before count is not a failure: the result is then the smaller done.
    if ((!done && streamed.left > 0) || streamed.damaged) return Result::failure("is a damaged FLAC stream");
    return streamed.done;
}

Outcome<std::vector<int>> decodeFlacFile(const std::string& path) {
    using Result = Outcome<std::vector<int>>;
    std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> decoder(FLAC__stream_decoder_new(),
                                                                                 FLAC__stream_decoder_delete);
    if (!decoder) return Result::failure("the FLAC decoder cannot be made");
    Decoded decoded;
    if (FLAC__stream_decoder_init_file(decoder.get(), path.c_str(), keepFrame, nullptr, noteError,
                                       &decoded) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return Result::failure("cannot be opened as FLAC");
    bool done = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
    FLAC__stream_decoder_finish(decoder.get());
    // Any false result fails here, since keepFrame never aborts.
    if (!done || decoded.damaged) return Result::failure("is a damaged FLAC stream");
    return std::move(decoded.samples);
}

}  // namespace tracemark
