/*
 * Runs one batch over a CSV list: the header is matched to columns, then the records are assessed
 * and handed to the sink. A plain run makes one pass, from the feed through runStages to the sink.
 * With the interaction option the list is read twice, first to plan the groups and then to write
 * them, so the input must be seekable or be copied first. Trouble with the header or the rereading
 * comes back in the RunResult, as text in fatal or as totals.interrupted, and each step checks for
 * it before the next one starts.
 */
#include "batch/run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "batch/grouping.h"

namespace pipeval::batch {

namespace {

std::string headerFault(const std::string& name, const HeaderErrors& errors) {
    std::string text;
    for (const auto& m : errors.messages) text += name + ": " + m + "\n";
    for (const auto& n : errors.notes) text += name + ": " + n + "\n";
    return text;
}

// A copy of a pipe or terminal in a temporary file, so that it can be read twice.
std::FILE* spooled(std::FILE* input, const StopRequest& stop, std::string& error) {
    // tmpfile removes the file when it is closed, so every path out of here either closes it or
    // passes it to the caller to close.
    std::FILE* spool = std::tmpfile();
    if (spool == nullptr) {
        error = std::string("cannot make a temporary file to read the input twice: ") + std::strerror(errno);
        return nullptr;
    }
    // Read as the records are read: waiting for input or a stop together.
    ByteSource source(input, stop);
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        // A positive count is data, zero ends the copy and a negative count is a read error. A
        // copy cut short by a stop is returned without an error, so the caller must look at the
        // stop request itself.
        const long n = source.read(buffer.data(), buffer.size());
        if (n < 0) error = source.error();
        if (n <= 0) break;
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), spool) != static_cast<std::size_t>(n)) {
            error = std::string("cannot write the temporary copy of the input: ") + std::strerror(errno);
            break;
        }
    }
    // Buffered bytes may reach the disk only here, so a full disk can go unnoticed by fwrite and
    // show up in this call.
    if (error.empty() && std::fflush(spool) != 0)
        error = std::string("cannot write the temporary copy of the input: ") + std::strerror(errno);
    if (!error.empty()) {
        std::fclose(spool);
        return nullptr;
    }
    std::rewind(spool);
    return spool;
}

bool isRegularFile(std::FILE* f) {
    struct stat st {};
    return ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

// --interaction: a first pass keeps where each anomaly lies and groups them;
// the second assesses every record and writes each group after its last member.
RunResult runGrouped(std::FILE* input, RecordSink& sink, const BatchOptions& options, Diagnostics& diagnostics,
                     const StopRequest& stop) {
    RunResult result;
    std::FILE* spool = nullptr;
    off_t origin = 0;
    // The position is kept because the caller may hand over a file already read in part; the
    // second pass must start from the same place, not from byte 0.
    if (isRegularFile(input) && (origin = ::ftello(input)) >= 0) {
        spool = input;
    } else {
        std::string error;
        spool = spooled(input, stop, error);
        if (spool == nullptr) {
            result.fatal = diagnostics.inputName + ": " + error + "\n";
            return result;
        }
        if (stop.requested()) result.totals.interrupted = true;
    }
    // Only a temporary copy is closed here. The input itself stays open, as it belongs to the
    // caller.
    auto close = [&] {
        if (spool != input) std::fclose(spool);
    };
    if (result.totals.interrupted) {
        close();
        return result;
    }

    CsvFeed firstFeed(spool, options.delimiter, stop);
    const std::optional<ColumnMap> map = readHeader(firstFeed, options, diagnostics.inputName, result);
    std::vector<std::string> errors;
    const std::optional<PlaceColumns> columns = map ? matchPlaceColumns(*map, options, errors) : std::nullopt;
    for (const std::string& e : errors) result.fatal += diagnostics.inputName + ": " + e + "\n";
    if (!map || !columns) {
        close();
        return result;
    }
    // The first pass reports into a result of its own, returned only when it fails or is stopped.
    // Otherwise it is dropped, so that nothing it counted is added to the totals of the second
    // pass.
    RunResult firstPass;
    const Grouping grouping = planGroups(firstFeed, *map, *columns, options, diagnostics, firstPass);
    if (!firstPass.fatal.empty() || firstPass.totals.interrupted) {
        close();
        return firstPass;
    }

    if (::fseeko(spool, spool == input ? origin : 0, SEEK_SET) != 0) {
        result.fatal = diagnostics.inputName + ": cannot read the input again: " + std::strerror(errno) + "\n";
        close();
        return result;
    }
    CsvFeed secondFeed(spool, options.delimiter, stop);
    // The header is read again only to move the feed on to the first record; the columns matched
    // in the first pass stay in use.
    RunResult again;
    if (!readHeader(secondFeed, options, diagnostics.inputName, again)) {
        result.fatal = diagnostics.inputName + ": cannot read the input again\n";
        close();
        return result;
    }
    writeGrouped(secondFeed, *map, *columns, grouping, options, sink, diagnostics, result);
    close();
    return result;
}

}  // namespace

std::optional<ColumnMap> readHeader(CsvFeed& feed, const BatchOptions& options, const std::string& name,
                                    RunResult& result) {
    std::vector<std::string> header;
    if (!feed.readHeader(header)) {
        // The order matters: a read fault or a stop also leaves no header, and must not be
        // reported as an empty input.
        if (!feed.fault().empty()) result.fatal = name + ": " + feed.fault() + "\n";
        else if (feed.interrupted()) result.totals.interrupted = true;
        else result.fatal = name + ": no header row: the input is empty\n";
        return std::nullopt;
    }
    HeaderMatch match = matchHeader(header, options);
    if (!match.errors.empty()) {
        result.fatal = headerFault(name, match.errors);
        return std::nullopt;
    }
    return std::move(match.map);
}

RunResult runBatch(std::FILE* input, RecordSink& sink, const BatchOptions& options, Diagnostics& diagnostics,
                   const StopRequest& stop) {
    if (options.interaction) return runGrouped(input, sink, options, diagnostics, stop);
    RunResult result;
    CsvFeed feed(input, options.delimiter, stop);
    const std::optional<ColumnMap> map = readHeader(feed, options, diagnostics.inputName, result);
    if (!map) return result;
    // The sink is begun only once the header has matched, so after a bad header it has received
    // neither begin nor end.
    sink.begin(*map);
    runStages({feed, *map, options, assessStep(*map, options), sink, diagnostics}, result);
    sink.end(result.totals);
    return result;
}

}  // namespace pipeval::batch
