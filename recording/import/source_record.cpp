#include "recording/import/source_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/utf8.h"
#include "recording/import/biosig_reader.h"
#include "recording/import/edf_header.h"
#include "recording/import/edf_reader.h"
#include "recording/import/scp_reader.h"
#include "recording/import/wfdb_reader.h"

namespace tracemark {

namespace {

bool validUtf8(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const int length = utf8SequenceLength(static_cast<unsigned char>(text[at]));
        if (length == 0 || at + length > text.size()) return false;
        for (int k = 1; k < length; ++k)
            if (!isUtf8Continuation(static_cast<unsigned char>(text[at + k]))) return false;
        at += length;
    }
    return true;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

/// The first bytes (up to 32) of the regular file at path ("" when it is none).
std::string headOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "";
    char head[32];
    ssize_t got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    return got > 0 ? std::string(head, static_cast<std::size_t>(got)) : "";
}

/// Whether the regular file at path begins like EDF or BDF.
bool startsLikeEdf(const std::string& path) {
    std::string head = headOf(path);
    return head.size() >= 8 && looksLikeEdf(std::string_view(head).substr(0, 8));
}

}  // namespace

std::string utf8FromRecordText(const std::string& text) {
    if (validUtf8(text)) return text;
    std::string utf8;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8.push_back(c);
        } else {
            utf8.push_back(static_cast<char>(0xc0 | byte >> 6));
            utf8.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
        }
    }
    return utf8;
}

std::string recordBaseName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

Outcome<std::unique_ptr<SourceRecord>> openSourceRecord(const std::string& path, bool followLinks) {
    if (path.ends_with(".hea")) return openWfdbRecord(path, followLinks);
    std::size_t slash = path.rfind('/');
    bool hasExtension = path.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
    if (!hasExtension && !exists(path) && exists(path + ".hea"))
        return openWfdbRecord(path + ".hea", followLinks);
    // A WFDB signal file means nothing without its header.
    std::size_t dot = path.rfind('.');
    if (hasExtension && dot != std::string::npos && exists(path.substr(0, dot) + ".hea") &&
        (path.ends_with(".dat") || path.ends_with(".xyz")))
        return Outcome<std::unique_ptr<SourceRecord>>::failure(
            "is a WFDB signal file: give the record's header " + recordBaseName(path) + ".hea");
    // Decided before opening: a socket or a terminal cannot even be opened, and a device should not be.
    if (struct stat info{}; ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return Outcome<std::unique_ptr<SourceRecord>>::failure(
            S_ISDIR(info.st_mode) ? "is a folder, not a record"
                                  : "is not a regular file (a FIFO, a device or a socket)");
    // EDF and BDF are read by the project's own reader: libbiosig would hand
    // back every channel at the fastest rate, and read from the first data record on.
    if (startsLikeEdf(path)) return openEdfRecord(path);
    // So is SCP-ECG: libbiosig does not add a subtracted reference beat back.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 &&
        looksLikeScpFile(headOf(path), static_cast<uint64_t>(info.st_size)))
        return openScpRecord(path);
    Outcome<std::unique_ptr<SourceRecord>> opened = openBiosigRecord(path);
    // SCP-ECG is read by the project's own reader only: a file libbiosig takes
    // for one that the reader did not recognise has a damaged beginning.
    if (opened.ok() && opened.value()->formatName().starts_with("SCP"))
        return Outcome<std::unique_ptr<SourceRecord>>::failure(
            "the SCP-ECG file is damaged: its length field or section 0 does not fit the file");
    return opened;
}

}  // namespace tracemark
