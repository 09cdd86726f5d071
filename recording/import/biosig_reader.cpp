#include "recording/import/biosig_reader.h"

// Sections: the child process; reading with libbiosig.

#include <biosig.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>

#include "platform/file_io.h"
#include "recording/import/header_numbers.h"
#include "recording/import/scp_sections.h"

namespace tracemark {

// ---------------------------------------------------------------- the child process

namespace {

/// A byte string built and taken apart field by field, for the pipe.
class Message {
public:
    Message() = default;
    explicit Message(std::string bytes) : bytes_(std::move(bytes)) {}
    const std::string& bytes() const { return bytes_; }

    template <typename T>
    void put(T value) {
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void put(const std::string& text) {
        put<uint64_t>(text.size());
        bytes_ += text;
    }
    void put(const std::vector<double>& values) {
        put<uint64_t>(values.size());
        bytes_.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
    }

    template <typename T>
    bool take(T& value) {
        if (bytes_.size() - at_ < sizeof value) return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool take(std::string& text) {
        uint64_t size = 0;
        if (!take(size) || bytes_.size() - at_ < size) return false;
        text = bytes_.substr(at_, size);
        at_ += size;
        return true;
    }
    bool take(std::vector<double>& values) {
        uint64_t size = 0;
        if (!take(size) || (bytes_.size() - at_) / sizeof(double) < size) return false;
        values.resize(size);
        std::memcpy(values.data(), bytes_.data() + at_, size * sizeof(double));
        at_ += size * sizeof(double);
        return true;
    }

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string memoryLimitText(const ReaderLimits& limits) {
    return "libbiosig needs more than the reader's memory limit of " +
           std::to_string(limits.memoryBytes >> 20) +
           " MB to read it: fewer --leads, a shorter or earlier segment, or the record converted to EDF may "
           "help";
}

/// Caps the address space of the calling process at what it holds now plus
/// bytes. Not under the address sanitizer, whose shadow memory alone is
/// larger than any such cap.
void limitAddressSpace(int64_t bytes) {
#if !defined(__SANITIZE_ADDRESS__)
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    if (!(statm >> pages)) return;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) return;
    uint64_t wanted = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) + static_cast<uint64_t>(bytes);
    if (limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max) limit.rlim_cur = wanted;
    ::setrlimit(RLIMIT_AS, &limit);
#else
    (void)bytes;
#endif
}

/// Runs work in a child process with standard output and error sent to
/// /dev/null, under the limits. The child's answer starts with 'O' (the
/// payload follows) or 'E' (one line follows). A crash, a hang past the time
/// limit, memory refused by the limit or a silent end of the child is
/// reported as one line.
Outcome<Message> inChild(const std::function<Outcome<Message>()>& work, const ReaderLimits& limits) {
    using Result = Outcome<Message>;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return Result::failure("cannot start the reader (" + systemErrorText(errno) + ")");
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return Result::failure("cannot start the reader (" + systemErrorText(errno) + ")");
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        // A crash must end the child by its signal, whatever handlers the
        // parent installed (the sanitizers install some), so it is told as one.
        for (int fatal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(fatal, SIG_DFL);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        limitAddressSpace(limits.memoryBytes);
        std::string bytes;
        try {
            Outcome<Message> answer = work();
            bytes = answer.ok() ? "O" + answer->bytes() : "E" + answer.error();
        } catch (const std::bad_alloc&) {
            bytes = "E" + memoryLimitText(limits);
        }
        ::_exit(writeAll(pipeEnds[1], bytes) ? 0 : 3);
    }
    ::close(pipeEnds[1]);
    std::string bytes;
    char buffer[65536];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds);
    bool timedOut = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd waiting{pipeEnds[0], POLLIN, 0};
        int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    if (timedOut) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut)
        return Result::failure(
            "libbiosig did not finish reading it within the reader's time limit of " +
            std::to_string(limits.seconds) +
            " s: a shorter or earlier segment, fewer --leads, or the record converted to EDF "
            "may help");
    if (WIFSIGNALED(status))
        return Result::failure(std::string("libbiosig crashed reading it (") + strsignal(WTERMSIG(status)) +
                               ")");
    if (bytes.empty() || (WIFEXITED(status) && WEXITSTATUS(status) != 0))
        return Result::failure("libbiosig ended without an answer");
    if (bytes[0] == 'E') return Result::failure(bytes.substr(1));
    return Message(bytes.substr(1));
}

// ---------------------------------------------------------------- reading with libbiosig

/// The header, opened in the child; closed with the object.
class OpenedHeader {
public:
    explicit OpenedHeader(const std::string& path) {
        hdr_ = constructHDR(0, 0);
        // At the digital limits the values must stay values, not NaN.
        hdr_->FLAG.OVERFLOWDETECTION = 0;
        hdr_->FLAG.UCAL = 0;
        hdr_ = sopen(path.c_str(), "r", hdr_);
        if (hdr_ && serror2(hdr_)) {
            const char* message = hdr_->AS.B4C_ERRMSG;
            error_ = message && *message ? message : "not a record it knows";
        }
        if (hdr_) {
            hdr_->FLAG.OVERFLOWDETECTION = 0;
            hdr_->FLAG.UCAL = 0;
            hdr_->FLAG.ROW_BASED_CHANNELS = 0;
        }
    }
    ~OpenedHeader() {
        if (!hdr_) return;
        sclose(hdr_);
        destructHDR(hdr_);
    }
    HDRTYPE* operator->() { return hdr_; }
    HDRTYPE* get() { return hdr_; }
    const std::string& error() const { return error_; }

private:
    HDRTYPE* hdr_ = nullptr;
    std::string error_;
};

/// Child: the channels as libbiosig sees them.
Outcome<Message> describe(const std::string& path) {
    OpenedHeader hdr(path);
    if (!hdr.get()) return Outcome<Message>::failure("libbiosig cannot open it");
    if (!hdr.error().empty()) return Outcome<Message>::failure("libbiosig cannot read it: " + hdr.error());
    Message message;
    message.put(std::string(GetFileTypeString(hdr->TYPE)));
    message.put<uint32_t>(hdr->NS);
    for (uint32_t k = 0; k < hdr->NS; ++k) {
        // hdr->CHANNEL counts every channel, also those it switched off.
        const CHANNEL_TYPE& channel = hdr->CHANNEL[k];
        message.put(std::string(channel.Label));
        const char* unit = PhysDim3(channel.PhysDimCode);
        message.put(std::string(unit ? unit : ""));
        message.put<double>(hdr->SPR ? hdr->SampleRate * channel.SPR / hdr->SPR : 0.0);
        // A count past int64 (a header's nonsense) is sent as -1.
        int64_t samples = 0;
        if (__builtin_mul_overflow(static_cast<int64_t>(hdr->NRec), static_cast<int64_t>(channel.SPR),
                                   &samples))
            samples = -1;
        message.put<int64_t>(samples);
        message.put<double>(channel.Cal);
        message.put<uint8_t>(channel.OnOff == 1 ? 0 : 1);
    }
    return message;
}

/// Child: the ranges asked for. libbiosig 2.5 reads wrong values when a read
/// starts after the first data record, so every read starts at record 0.
Outcome<Message> readRanges(const std::string& path, const std::vector<SampleRange>& ranges,
                            const ReaderLimits& limits) {
    OpenedHeader hdr(path);
    if (!hdr.get() || !hdr.error().empty())
        return Outcome<Message>::failure("libbiosig cannot read it: " + hdr.error());
    for (uint32_t k = 0; k < hdr->NS; ++k) hdr->CHANNEL[k].OnOff = 0;
    std::size_t records = 0;
    for (const SampleRange& range : ranges) {
        CHANNEL_TYPE& channel = hdr->CHANNEL[range.channel];
        if (channel.SPR == 0 || hdr->SPR % channel.SPR != 0)
            return Outcome<Message>::failure("channel " + std::to_string(range.channel + 1) +
                                             " has a sampling rate that does not divide the record's");
        channel.OnOff = 1;
        records = std::max<std::size_t>(
            records, static_cast<std::size_t>((range.first + range.count + channel.SPR - 1) / channel.SPR));
    }
    // libbiosig hands back every channel switched on at the fastest rate, in doubles.
    double needed =
        static_cast<double>(records) * hdr->SPR * static_cast<double>(ranges.size()) * sizeof(double);
    if (needed > static_cast<double>(limits.memoryBytes))
        return Outcome<Message>::failure(memoryLimitText(limits));
    errno = 0;
    size_t read = sread(nullptr, 0, records, hdr.get());
    if (read < records && errno == ENOMEM) return Outcome<Message>::failure(memoryLimitText(limits));
    if (read < records || serror2(hdr.get()))
        return Outcome<Message>::failure("libbiosig read " + std::to_string(read) + " of " +
                                         std::to_string(records) + " data records");
    std::size_t rows = hdr->data.size[0];
    Message message;
    for (const SampleRange& range : ranges) {
        // The columns hold the channels that are switched on, in channel order.
        std::size_t column = 0;
        for (int k = 0; k < range.channel; ++k) column += hdr->CHANNEL[k].OnOff == 1 ? 1 : 0;
        // A channel slower than the fastest is repeated to its rate: take each value once.
        std::size_t repeat = hdr->SPR / hdr->CHANNEL[range.channel].SPR;
        std::vector<double> values(static_cast<std::size_t>(range.count));
        for (int64_t i = 0; i < range.count; ++i) {
            std::size_t row = static_cast<std::size_t>(range.first + i) * repeat;
            if (row >= rows)
                return Outcome<Message>::failure("libbiosig returned fewer samples than asked for");
            values[static_cast<std::size_t>(i)] = hdr->data.block[column * rows + row];
        }
        message.put(values);
    }
    return message;
}

class BiosigRecord : public SourceRecord {
public:
    BiosigRecord(std::string path, std::string format, std::vector<SourceChannel> channels,
                 ReaderLimits limits, std::shared_ptr<const std::string> copy)
        : path_(std::move(path)),
          format_(std::move(format)),
          channels_(std::move(channels)),
          limits_(limits),
          copy_(std::move(copy)) {}

    std::string formatName() const override { return format_; }
    const std::vector<SourceChannel>& channels() const override { return channels_; }

    Outcome<std::vector<std::vector<double>>> read(const std::vector<SampleRange>& ranges) override {
        using Result = Outcome<std::vector<std::vector<double>>>;
        Outcome<Message> answer = inChild([&] { return readRanges(path_, ranges, limits_); }, limits_);
        if (!answer.ok()) return Result::failure(answer.error());
        std::vector<std::vector<double>> values(ranges.size());
        for (std::vector<double>& one : values)
            if (!answer->take(one)) return Result::failure("the reader's answer is incomplete");
        return values;
    }

private:
    std::string path_, format_;
    std::vector<SourceChannel> channels_;
    ReaderLimits limits_;
    std::shared_ptr<const std::string> copy_;  // the temporary copy read instead of the file, if any
};

/// The counts and rates of a channel as libbiosig reports them, checked
/// before any arithmetic: the line that says which is out of range. A rate or
/// step that is no number becomes 0, unknown.
std::optional<std::string> checkChannelRanges(SourceChannel& channel, int index) {
    std::string which = "channel " + std::to_string(index + 1);
    // At most 2^53 samples: the import multiplies the count by 1000 (msec).
    if (channel.sampleCount < 0 || channel.sampleCount > (int64_t{1} << 53))
        return which + " has a sample count out of range (the number of data records is not a count)";
    if (!std::isfinite(channel.samplesPerSecond) || channel.samplesPerSecond < 0)
        channel.samplesPerSecond = 0;  // unknown: the import refuses it as a lead, --list shows 0
    if (!std::isfinite(channel.step)) channel.step = 0;
    return std::nullopt;
}

constexpr std::size_t kScpMaxBytes = std::size_t{64} << 20;

/// The path of a temporary copy, removed when the last holder lets it go.
std::shared_ptr<const std::string> temporaryFile(const std::string& content, std::string& why) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tracemark-import-XXXXXX.xml").string();
    int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) {
        why = "a temporary copy cannot be made (" + systemErrorText(errno) + ")";
        return nullptr;
    }
    FileResult written = writeAndSync(fd, content);
    ::close(fd);
    auto copy = std::shared_ptr<const std::string>(new std::string(pattern), [](const std::string* name) {
        ::unlink(name->c_str());
        delete name;
    });
    if (!written.ok()) why = "a temporary copy cannot be written (" + systemErrorText(written.error) + ")";
    return written.ok() ? copy : nullptr;
}

/// An HL7 aECG file that begins without its XML declaration (with comments,
/// say) is not recognised by libbiosig: a copy with the declaration is.
/// Nothing for any other file; why is set when the copy fails.
std::shared_ptr<const std::string> aecgWithDeclaration(const std::string& path, std::string& why) {
    auto begun = [](const std::string& content) {
        std::size_t start = content.starts_with("\xef\xbb\xbf") ? 3 : 0;
        return std::min(content.find_first_not_of(" \t\r\n", start), content.size());
    };
    std::string head(65536, '\0');
    std::ifstream file(path, std::ios::binary);
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, file.gcount())));
    std::string_view text = std::string_view(head).substr(begun(head));
    if (!text.starts_with("<") || text.starts_with("<?xml") ||
        text.find("<AnnotatedECG") == std::string_view::npos)
        return nullptr;
    std::string content;
    if (FileResult read = readWholeFile(path, content, kScpMaxBytes); !read.ok()) {
        why = "cannot be read (" + systemErrorText(read.error) + ")";
        return nullptr;
    }
    return temporaryFile("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + content.substr(begun(content)),
                         why);
}

/// The first bytes of a regular file, all of an EDF/BDF file's fixed header, and that header
/// checked (when asked to and the file begins like EDF/BDF).
struct FileHead {
    std::string head;
    std::optional<EdfLayout> layout;
};

Outcome<FileHead> readHead(const std::string& path, bool checkHeader) {
    using Result = Outcome<FileHead>;
    FileHead read;
    std::string& head = read.head;
    // Without waiting: a FIFO would block here for good, before any child
    // and its time limit. Only a regular file goes on to libbiosig.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Result::failure("cannot be read (" + systemErrorText(errno) + ")");
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int error = errno;
        ::close(fd);
        return Result::failure("cannot be read (" + systemErrorText(error) + ")");
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Result::failure(S_ISDIR(info.st_mode)
                                   ? "is a folder, not a record"
                                   : "is not a regular file (a FIFO, a device or a socket)");
    }
    head.resize(256);
    ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (checkHeader && looksLikeEdf(head)) {
        int64_t signals = 0;
        if (head.size() == 256 && edfWholeField(head.substr(252, 4), signals) && signals > 0 &&
            signals <= 4096) {
            head.resize(static_cast<std::size_t>(256 * (signals + 1)));
            got = ::pread(fd, head.data(), head.size(), 0);
            head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        }
        Outcome<EdfLayout> checked = checkEdfHeader(head, static_cast<int64_t>(info.st_size));
        if (!checked.ok()) {
            ::close(fd);
            return Result::failure(checked.error());
        }
        read.layout = std::move(checked.value());
    }
    ::close(fd);
    return read;
}

/// The channels the child described (and the format it named).
Outcome<std::vector<SourceChannel>> describedChannels(Message& answer, std::string& format) {
    using Result = Outcome<std::vector<SourceChannel>>;
    uint32_t count = 0;
    if (!answer.take(format) || !answer.take(count))
        return Result::failure("the reader's answer is incomplete");
    std::vector<SourceChannel> channels(count);
    for (SourceChannel& channel : channels) {
        uint8_t off = 0;
        if (!answer.take(channel.label) || !answer.take(channel.unit) ||
            !answer.take(channel.samplesPerSecond) || !answer.take(channel.sampleCount) ||
            !answer.take(channel.step) || !answer.take(off))
            return Result::failure("the reader's answer is incomplete");
        channel.annotations = off != 0;
    }
    return channels;
}

}  // namespace

Outcome<std::unique_ptr<SourceRecord>> openBiosigRecord(const std::string& path, bool checkHeader,
                                                        ReaderLimits limits) {
    using Result = Outcome<std::unique_ptr<SourceRecord>>;
    Outcome<FileHead> read = readHead(path, checkHeader);
    if (!read.ok()) return Result::failure(read.error());
    const std::string& head = read->head;
    const std::optional<EdfLayout>& layout = read->layout;

    std::optional<ScpLayout> scp;
    if (looksLikeScp(head)) {
        std::string content, why;
        if (readWholeFile(path, content, kScpMaxBytes).ok()) scp = readScpLayout(content, why);
        if (scp && scp->referenceBeatSubtracted)
            return Result::failure(
                "the SCP-ECG file stores its leads with a reference beat subtracted (sections 3 and 4), "
                "which "
                "libbiosig does not add back correctly: its values would be wrong, so it is not imported");
    }
    std::string readPath = path;
    std::shared_ptr<const std::string> copy;
    if (std::string why; !looksLikeEdf(head) && !scp) {
        copy = aecgWithDeclaration(path, why);
        if (!why.empty()) return Result::failure(why);
        if (copy) readPath = *copy;
    }

    Outcome<Message> answer = inChild([&readPath] { return describe(readPath); }, limits);
    if (!answer.ok()) return Result::failure(answer.error());
    std::string format;
    Outcome<std::vector<SourceChannel>> described = describedChannels(answer.value(), format);
    if (!described.ok()) return Result::failure(described.error());
    std::vector<SourceChannel> channels = std::move(described.value());
    if (layout) format = std::string(layout->bdf ? "BDF" : "EDF") + (layout->plus ? "+" : "");
    if (layout && layout->signals.size() == channels.size()) {
        // libbiosig knows only the units it has codes for ("°" becomes "?"):
        // the header's own words are the better names.
        for (std::size_t k = 0; k < channels.size(); ++k) {
            channels[k].label = utf8FromRecordText(layout->signals[k].label);
            channels[k].unit = utf8FromRecordText(layout->signals[k].unit);
        }
    }
    for (std::size_t k = 0; k < channels.size(); ++k)
        if (auto why = checkChannelRanges(channels[k], static_cast<int>(k))) return Result::failure(*why);
    for (SourceChannel& channel : channels) {
        // Never a sample past what the rhythm data hold (libbiosig would take the next lead's).
        if (scp && scp->samplesHeld && *scp->samplesHeld < channel.sampleCount)
            channel.sampleCount = *scp->samplesHeld;
        channel.label = utf8FromRecordText(channel.label);
        if (isEdfAnnotationLabel(channel.label)) channel.annotations = true;
        if (channel.label.empty()) channel.label = "channel";
    }
    return Result(std::make_unique<BiosigRecord>(readPath, format, std::move(channels), limits, copy));
}

}  // namespace tracemark
