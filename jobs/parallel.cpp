// A large input file translated on many threads at once. Nothing the
// translator does crosses a line end, so the output of a file is the
// output of its lines one after the other: the file is cut at line ends
// into chunks, workers translate chunks into memory, taking them in order,
// and the program's own thread writes each chunk's output as soon as it
// and every chunk before it are done. What has been written is therefore
// always a prefix of the whole output, as with one thread.
//
// A worker that runs out of memory stops, and the program's thread
// translates that chunk itself, straight into the output, so that a short
// memory makes the run go on with fewer workers rather than fail.
#include "jobs/parallel.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/environment.h"
#include "data/fold.h"
#include "parse/reader.h"
#include "parse/out_buffer.h"
#include "speech/speaker.h"
#include "parse/scanner.h"
#include "parse/tokens.h"
#include "parse/word_cache.h"

int jobs_from_environment(void)
{
    const char *value = nonempty(environment().textalk_jobs);
    return value ? static_cast<int>(whole_number(value, 1, Jobs_most)) : 1;
}

namespace {

// Written in order, the program's own thread writes while the workers
// translate, and past a few workers that writing is what the run waits
// for: with a worker on every processor it waits for its turn behind them.
// So one processor the program may run on is left to it, keeping at least
// two workers.
int workers_beside_the_writer(int jobs)
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return jobs;
    return std::max(std::min(jobs, CPU_COUNT(&set) - 1), std::min(jobs, 2));
}

// The largest chunk; smaller files are cut into about four chunks a job.
constexpr std::size_t Chunk_most = 2 << 20;
// Chunks taken but not yet written, per job: the memory held is about
// this many chunks' output for each job.
constexpr std::size_t Chunks_ahead = 2;
// Bytes read at a time while looking for a line end.
constexpr std::size_t Scan_room = 1 << 12;
// A line end is looked for this far beyond a cut point at most: a longer
// line, and the rest of the input with it, is translated as one run does
// it, straight into the output once all before it is written, so that no
// chunk is much larger than Chunk_most.
constexpr off_t Scan_most = 2 * Chunk_most;

// Malloc arenas for the workers: one per thread reserves 64 MB of address
// space each, which a memory limit counts; the workers allocate little.
constexpr int Arenas_most = 2;

// Bytes that grow without being cleared first; kept from chunk to chunk.
class Bytes {
public:
    const char *data() const { return bytes_.get(); }
    char *data() { return bytes_.get(); }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }

    // Room for `more` bytes past the end (the size stays).
    char *room(std::size_t more)
    {
        if (more > room_ - size_) {
            const std::size_t room = std::max(size_ + more, room_ * 2);
            std::unique_ptr<char[]> bigger(new char[room]);
            if (size_)
                std::memcpy(bigger.get(), bytes_.get(), size_);
            bytes_ = std::move(bigger);
            room_ = room;
        }
        return bytes_.get() + size_;
    }
    void grow(std::size_t more) { size_ += more; }
    void append(const char *bytes, std::size_t size)
    {
        std::memcpy(room(size), bytes, size);
        size_ += size;
    }
    void release()
    {
        bytes_.reset();
        size_ = room_ = 0;
    }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0, room_ = 0;
};

// A chunk's place: taken by a worker, translated, then written.
struct Slot {
    Bytes out;               // the chunk's output
    off_t begin = 0, end = 0;  // the chunk in the input
    std::size_t first_line = 1;
    bool done = false;       // `out` is complete: the writer may take it
    bool streamed = false;   // the rest of the input, written straight out
    int read_error = 0;      // the chunk could not be read to its end
    int write_error = 0;     // a streamed chunk could not be written
    bool failed = false;     // its worker ran out of memory: the writer translates it
    bool counted = false;    // its lines are in next_line_
};

class Run {
public:
    Run(int fd, off_t begin, off_t end, int jobs, const textalk::DataOptions &data)
        : fd_(fd), next_(begin), end_(end), data_(data), slots_(static_cast<std::size_t>(jobs) * Chunks_ahead)
    {
        const auto size = static_cast<std::size_t>(end - begin);
        chunk_ = std::clamp<std::size_t>(size / (static_cast<std::size_t>(jobs) * 4), 1, Chunk_most);
        verbose_ = verbose;
        lexicon_ = word_lexicon;
    }

    // Runs up to `jobs` workers and writes their output. False when not one
    // worker could be started, before anything was read.
    bool translate(int jobs);

    // Where the input was read up to.
    off_t read_to() const { return next_; }
    // Workers that stopped for want of memory.
    int workers_stopped() const { return stopped_workers_; }

private:
    void work();
    bool take(std::size_t &number, off_t &begin, off_t &end, bool &streamed);
    off_t line_end_after(off_t at, off_t limit);
    void stream(std::size_t number, off_t begin, std::size_t first_line, Slot &slot);
    int read_chunk(off_t begin, off_t end, Bytes &text);
    std::size_t first_line_of(std::size_t number, const Bytes &text);
    void translate_here(off_t begin, off_t end, std::size_t first_line);
    void write_all();
    bool write_out(const Bytes &out);

    const int fd_;
    const int out_ = Out_file;
    off_t next_;  // where the next chunk begins
    const off_t end_;
    const textalk::DataOptions data_;
    std::size_t chunk_;
    int verbose_;
    const textalk::Lexicon *lexicon_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;  // chunk n in slots_[n % size]
    std::size_t taken_ = 0;    // chunks cut and handed to workers
    std::size_t written_ = 0;  // chunks written, all of them before taken_
    bool cut_all_ = false;     // the whole input has been handed out
    bool stopped_ = false;     // a read or a write failed: nothing more is taken
    std::size_t lines_known_ = 0;  // chunks whose first line number is settled
    std::size_t next_line_ = 1;    // the first line number of chunk lines_known_
    int working_ = 0;              // workers still taking chunks
    int stopped_workers_ = 0;
};

// The first byte after the line end at or after `at`, or the end of the
// input; -1 when there is none before `limit`. Only the bytes from `at` to
// that line end are read.
off_t Run::line_end_after(off_t at, off_t limit)
{
    char block[Scan_room];
    while (at < end_) {
        if (at >= limit)
            return -1;
        const auto want = static_cast<std::size_t>(std::min<off_t>(end_ - at, sizeof block));
        const ssize_t got = pread(fd_, block, want, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return end_;  // the chunk's own read meets the error or the end
        if (const void *newline = std::memchr(block, '\n', static_cast<std::size_t>(got)))
            return at + (static_cast<const char *>(newline) - block) + 1;
        at += got;
    }
    return end_;
}

// Hands out the next chunk, once there is room for its output; false when
// there is no more to do.
bool Run::take(std::size_t &number, off_t &begin, off_t &end, bool &streamed)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return cut_all_ || stopped_ || taken_ < written_ + slots_.size(); });
    if (cut_all_ || stopped_)
        return false;
    number = taken_++;
    begin = next_;
    const off_t cut = begin + static_cast<off_t>(chunk_) - 1;
    end = line_end_after(cut, cut + Scan_most);
    streamed = end < 0;
    if (streamed)
        end = end_;
    next_ = end;
    cut_all_ = end >= end_;
    Slot &slot = slots_[number % slots_.size()];
    slot.out.clear();
    slot.begin = begin;
    slot.end = end;
    slot.first_line = 1;
    slot.done = slot.failed = slot.counted = false;
    slot.streamed = streamed;
    slot.read_error = slot.write_error = 0;
    return true;
}

// Reads the chunk into `text`: 0, or the errno of a read that failed. A
// file that has become shorter gives what it still holds.
int Run::read_chunk(off_t begin, off_t end, Bytes &text)
{
    text.clear();
    const auto size = static_cast<std::size_t>(end - begin);
    char *const to = text.room(size);
    std::size_t have = 0;
    while (have < size) {
        const ssize_t got = pread(fd_, to + have, size - have, begin + static_cast<off_t>(have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            text.grow(have);
            return errno ? errno : EIO;
        }
        if (got == 0)
            break;
        have += static_cast<std::size_t>(got);
    }
    text.grow(have);
    return 0;
}

// The number of the chunk's first line, once the chunks before it have
// counted theirs.
std::size_t Run::first_line_of(std::size_t number, const Bytes &text)
{
    std::size_t lines = 0;
    for (const char *at = text.data(), *stop = at + text.size();
         (at = static_cast<const char *>(std::memchr(at, '\n', static_cast<std::size_t>(stop - at))));
         ++at)
        ++lines;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return lines_known_ == number; });
    const std::size_t first = next_line_;
    next_line_ += lines;
    ++lines_known_;
    changed_.notify_all();
    return first;
}

ssize_t append_output(void *context, const char *bytes, std::size_t size)
{
    static_cast<Bytes *>(context)->append(bytes, size);
    return static_cast<ssize_t>(size);
}

// A worker: the thread's translator set up as the program's, then chunk
// after chunk translated from memory into the chunk's slot. Out of memory,
// it hands its chunk to the writer and stops.
void Run::work()
{
    verbose = verbose_;
    debug = 0;
    no_ultra = 1;
    smooth_speech = 0;
    word_lexicon = lexicon_;
    punctuation_mode = data_.punctuation;
    word_cache_ready_beside_others();
    // Running text in UTF-8 is folded here, the records fold each line.
    textalk::DataOptions data = data_;
    std::unique_ptr<textalk::Folder> folder;
    if (data.utf8 && !data.records()) {
        folder = std::make_unique<textalk::Folder>();
        data.utf8 = false;
    }
    Bytes text;
    std::string folded;
    std::size_t number;
    off_t begin, end;
    bool streamed;
    while (take(number, begin, end, streamed)) {
        Slot &slot = slots_[number % slots_.size()];
        if (streamed) {
            // the last chunk: no chunk after it waits for its line count
            std::size_t first_line = 1;
            if (data.records()) {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return lines_known_ == number; });
                first_line = next_line_;
            }
            stream(number, begin, first_line, slot);
            break;
        }
        int read_error = 0;
        bool failed = false;
        try {
            read_error = read_chunk(begin, end, text);
        } catch (const std::bad_alloc &) {
            text.release();
            failed = true;
        }
        // Every chunk counts its lines, so that those after it can go on;
        // a chunk that could not be read counts them where the writer reads it.
        const bool first_line_counted = !failed;
        const std::size_t first_line = data.records() && !failed ? first_line_of(number, text) : 1;
        try {
            if (failed)
                throw std::bad_alloc();
            const char *in = text.data();
            std::size_t size = text.size();
            if (folder && !textalk::Folder::is_ascii(std::string_view(in, size))) {
                folded.clear();
                folder->fold(std::string_view(in, size), folded);
                in = folded.data();
                size = folded.size();
            }
            output_to(-1);
            output_through(append_output, &slot.out);
            if (size > 0) {
                InputFromMemory memory(in, size);
                In_error = 0;
                if (data.plain())
                    xlate_file();
                else
                    textalk::xlate_data(data, first_line);
            }
            flush_output();
        } catch (const std::bad_alloc &) {
            failed = true;
        }
        std::lock_guard lock(mutex_);
        slot.read_error = read_error;
        slot.first_line = first_line;
        slot.counted = data.records() && first_line_counted;
        slot.failed = failed;
        slot.done = true;
        // A chunk that could not be read to its end ends the input there.
        if (read_error)
            stopped_ = true;
        if (failed) {
            slot.out.release();
            --working_;
            ++stopped_workers_;
            changed_.notify_all();
            return;
        }
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    --working_;
    changed_.notify_all();
}

// The rest of the input from `begin`, read from In_file's own offset and
// written straight to Out_file the way the serial main loop does, once
// every chunk before it has been written (or the writing has stopped).
void Run::stream(std::size_t number, off_t begin, std::size_t first_line, Slot &slot)
{
    bool go = false;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return written_ == number || stopped_; });
        go = written_ == number && !stopped_;
    }
    if (go) {
        input_from(fd_);
        if (lseek(fd_, begin, SEEK_SET) != begin)
            In_error = errno ? errno : EIO;
        output_to(out_);
        punctuation_mode = data_.punctuation;
        if (!In_error) {
            if (data_.plain())
                xlate_file();
            else
                textalk::xlate_data(data_, first_line);
        }
        flush_output();
    }
    std::lock_guard lock(mutex_);
    slot.read_error = In_error;
    slot.write_error = output_error();
    slot.done = true;
    changed_.notify_all();
}

// A chunk from `begin` to `end` (the rest of the input when `end` is -1)
// translated by the program's thread straight into the output, as one run
// would: for a chunk whose worker ran out of memory, or what is left when no
// worker is.
void Run::translate_here(off_t begin, off_t end, std::size_t first_line)
{
    output_to(out_);
    punctuation_mode = data_.punctuation;
    In_error = 0;
    try {
        if (end < 0) {
            input_from(fd_);
            if (lseek(fd_, begin, SEEK_SET) != begin)
                In_error = errno ? errno : EIO;
            else if (data_.plain())
                xlate_file();
            else
                textalk::xlate_data(data_, first_line);
        } else {
            Bytes text;
            if (const int error = read_chunk(begin, end, text))
                In_error = error;
            if (text.size() > 0) {
                const int read_error = In_error;
                InputFromMemory memory(text.data(), text.size());
                In_error = 0;
                if (data_.plain())
                    xlate_file();
                else
                    textalk::xlate_data(data_, first_line);
                if (!In_error)
                    In_error = read_error;
            }
        }
        flush_output();
    } catch (const std::bad_alloc &) {
        fail_output(ENOMEM);
    }
}

bool Run::write_out(const Bytes &out)
{
    const char *from = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        const ssize_t wrote = write(Out_file, from, left);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            fail_output(wrote < 0 ? errno : EIO);
            return false;
        }
        from += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    return true;
}

// The program's thread: each chunk's output, once it is done, written in
// the chunks' order.
void Run::write_all()
{
    for (std::size_t number = 0;; ++number) {
        Slot &slot = slots_[number % slots_.size()];
        bool here = false;
        off_t begin = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return (number < taken_ && slot.done) || (number == taken_ && (cut_all_ || stopped_ || working_ == 0));
            });
            if (number == taken_ && (cut_all_ || stopped_))
                return;  // every chunk has been written
            if (number == taken_) {
                // no worker is left: the rest is translated here
                begin = next_;
                next_ = end_;
                cut_all_ = true;
                here = true;
            }
        }
        if (here) {
            // the line count of a record's first line goes on from the chunks before
            translate_here(begin, -1, next_line_);
            std::lock_guard lock(mutex_);
            stopped_ = true;
            changed_.notify_all();
            return;
        }
        bool go_on = true;
        if (slot.failed) {
            // the chunks after it wait for this one's line count
            std::size_t first_line = slot.first_line;
            if (data_.records() && !slot.counted) {
                std::lock_guard lock(mutex_);
                first_line = next_line_;
            }
            translate_here(slot.begin, slot.end, first_line);
            if (data_.records() && !slot.counted) {
                std::lock_guard lock(mutex_);
                Bytes text;
                // counted again from the input: the worker could not hold it
                std::size_t lines = 0;
                try {
                    if (read_chunk(slot.begin, slot.end, text) == 0)
                        for (const char *at = text.data(), *stop = at + text.size();
                             (at = static_cast<const char *>(std::memchr(at, '\n', static_cast<std::size_t>(stop - at))));
                             ++at)
                            ++lines;
                } catch (const std::bad_alloc &) {
                }
                next_line_ += lines;
                ++lines_known_;
                changed_.notify_all();
            }
            go_on = !In_error && !output_error();
        } else {
            go_on = !slot.write_error && write_out(slot.out);
            if (slot.write_error)
                fail_output(slot.write_error);
            if (slot.read_error) {
                In_error = slot.read_error;
                go_on = false;
            }
        }
        std::lock_guard lock(mutex_);
        slot.done = false;
        ++written_;
        changed_.notify_all();
        if (!go_on) {
            stopped_ = true;
            return;
        }
    }
}

bool Run::translate(int jobs)
{
    const std::size_t chunks = static_cast<std::size_t>(end_ - next_) / chunk_ + 1;
    // What the program printed on standard output before goes first.
    if (Out_file == STDOUT_FILENO)
        std::fflush(stdout);
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, Arenas_most);
#endif
    const int threads = workers_beside_the_writer(jobs);
    std::vector<std::thread> workers;
    try {
        workers.reserve(static_cast<std::size_t>(threads));
        for (int j = 0; j < threads && workers.size() < chunks; ++j) {
            {
                std::lock_guard lock(mutex_);
                ++working_;
            }
            try {
                workers.emplace_back([this] { work(); });
            } catch (...) {
                std::lock_guard lock(mutex_);
                --working_;
                throw;
            }
        }
    } catch (const std::system_error &) {
        // as many workers as could be started
    } catch (const std::bad_alloc &) {
    }
    if (workers.empty())
        return false;
    write_all();
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    for (std::thread &worker : workers)
        worker.join();
    return true;
}

}  // namespace

bool translate_in_parallel(int jobs, const textalk::DataOptions &data, int *workers_stopped)
{
    struct stat in;
    // a lexicon's words are met once in the whole text, in its order
    if (jobs <= 1 || !no_ultra || debug || data.format == textalk::Format::lexicon ||
        isatty(Out_file) == 1 || fstat(In_file, &in) != 0 || !S_ISREG(in.st_mode))
        return false;
    // Standard input may have been read into already.
    const off_t begin = lseek(In_file, 0, SEEK_CUR);
    if (begin < 0 || begin >= in.st_size)
        return false;
    Run run(In_file, begin, in.st_size, jobs, data);
    if (!run.translate(jobs))
        return false;
    if (workers_stopped)
        *workers_stopped = run.workers_stopped();
    // The input has been read as far as one run would have read it.
    lseek(In_file, run.read_to(), SEEK_SET);
    return true;
}
