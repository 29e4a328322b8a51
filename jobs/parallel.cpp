// A large input file translated on many threads at once. Nothing the
// translator does crosses a line end, so the output of a file is the
// output of its lines one after the other: the file is cut at line ends
// into chunks, workers translate chunks into memory, taking them in order,
// and the program's own thread writes each chunk's output as soon as it
// and every chunk before it are done. What has been written is therefore
// always a prefix of the whole output, as with one thread.
//
// Into a regular file, with TEXTALK_JOBS_PLACE=1, the workers place the
// chunks' output themselves, side by side: a chunk's offset is the sum of
// the sizes of the chunks before it, known as soon as they are translated,
// well before they are all written. The program's thread then only settles the offsets and
// allocates the file ahead of them (fallocate, so that no copy into the
// mapped file can meet a full disk or a size limit), and the workers copy
// each chunk into a shared mapping of the file. Many threads writing one
// file through write(2) take the file's lock one after the other, and
// through a mapping in small pages they wait on the page cache's locks;
// in huge pages they do not. Whatever stands in the way (a file that
// cannot be allocated or mapped, a size limit, a line too long to be
// held) hands the rest of the output back to the writing in order, from
// the place where the chunks before it end, so that a full disk or a file
// size limit leaves what one run leaves. A terminating signal cuts the
// file back to the chunks placed in full from its start.
#include "jobs/parallel.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/environment.h"
#include "data/fold.h"
#include "parse/reader.h"
#include "speech/signals.h"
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

int placing_from_environment(void)
{
    const char *value = nonempty(environment().textalk_jobs_place);
    if (!value || std::strcmp(value, "0") == 0)
        return 0;
    return std::strcmp(value, "1") == 0 ? 1 : -1;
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

// The output file is mapped in windows of this size, each at an offset
// that is a multiple of it, and unmapped once every chunk in it is placed:
// what is mapped stays near the output of the chunks under way.
constexpr off_t Window = off_t{32} << 20;
// The file is allocated ahead of the chunks placed in it by this much at a
// time (and cut to the output's size at the end).
constexpr off_t Reserve_step = off_t{64} << 20;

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

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0, room_ = 0;
};

// A chunk's place: taken by a worker, translated, then written or placed.
struct Slot {
    Bytes out;               // the chunk's output
    bool done = false;       // `out` is complete: the writer may take it
    bool streamed = false;   // the rest of the input, written straight out
    int read_error = 0;      // the chunk could not be read to its end
    int write_error = 0;     // a streamed chunk could not be written
    bool failed = false;     // its translation ran out of memory
    // Placed: the first `first` bytes of `out` go to `to`, the rest to
    // `to_next`, the start of the next window.
    char *to = nullptr;
    char *to_next = nullptr;
    std::size_t first = 0;
    bool placed = false;     // copied into the file
};

// The output file while the workers place the chunks in it.
struct Placing {
    bool on = false;        // placing; else the output is written in order
    int fd = -1;            // the output opened to be read and written, for mmap
    off_t base = 0;         // where the output begins in the file
    off_t reserved = 0;     // the file's size, allocated up to there
    off_t most = 0;         // the largest size the file may have (RLIMIT_FSIZE)
    std::vector<char *> windows;  // window w at offset w * Window; null: unmapped
    std::size_t unmapped = 0;     // the windows before this one are done with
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
    bool translate(int jobs, bool place);

    // Where the input was read up to.
    off_t read_to() const { return next_; }

private:
    bool start_placing(bool place);
    void finish_placing();
    static void leave_prefix(void *run);
    bool reserve(off_t size);
    char *window(off_t w);
    bool place(Slot &slot, std::size_t number);
    bool write_in_order_from(std::unique_lock<std::mutex> &lock, std::size_t number);
    bool copy_one(std::unique_lock<std::mutex> &lock);
    template <class Ready> void wait_copying(std::unique_lock<std::mutex> &lock, Ready ready);
    void retire_placed();

    void work();
    bool take(std::size_t &number, off_t &begin, off_t &end, bool &streamed);
    off_t line_end_after(off_t at, off_t limit);
    void stream(std::size_t number, off_t begin, std::size_t first_line, Slot &slot);
    int read_chunk(off_t begin, off_t end, Bytes &text);
    std::size_t first_line_of(std::size_t number, const Bytes &text);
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

    Placing placing_;
    std::deque<std::size_t> to_place_;  // chunks whose place is settled, to be copied
    std::size_t copying_ = 0;    // copies under way
    off_t placed_end_ = 0;       // the end of chunk written_'s predecessor, from base
    off_t settled_end_ = 0;      // the end of the last chunk given a place, from base
    bool sequenced_ = false;     // the writer has handed out its last place
    bool signalled_ = false;     // a signal ends the process: nothing more is copied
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
    wait_copying(lock, [&] { return cut_all_ || stopped_ || taken_ < written_ + slots_.size(); });
    if (cut_all_ || stopped_) {
        // chunks given their places may still be waiting to be copied
        wait_copying(lock, [&] { return sequenced_ && to_place_.empty(); });
        return false;
    }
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
    slot.done = slot.failed = slot.placed = false;
    slot.streamed = streamed;
    slot.read_error = slot.write_error = 0;
    slot.to = slot.to_next = nullptr;
    slot.first = 0;
    if (streamed)
        changed_.notify_all();  // the writer hands the file over to it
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
    wait_copying(lock, [&] { return lines_known_ == number; });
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
// after chunk translated from memory into the chunk's slot.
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
                wait_copying(lock, [&] { return lines_known_ == number; });
                first_line = next_line_;
            }
            stream(number, begin, first_line, slot);
            break;
        }
        int read_error = 0;
        try {
            read_error = read_chunk(begin, end, text);
        } catch (const std::bad_alloc &) {
            text.clear();
            slot.failed = true;
        }
        // Every chunk counts its lines, so that those after it can go on.
        const std::size_t first_line = data.records() ? first_line_of(number, text) : 1;
        try {
            if (slot.failed)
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
            slot.failed = true;
        }
        std::lock_guard lock(mutex_);
        slot.read_error = read_error;
        slot.done = true;
        // A chunk that could not be read to its end ends the input there.
        if (read_error || slot.failed)
            stopped_ = true;
        changed_.notify_all();
    }
}

// The rest of the input from `begin`, read from In_file's own offset and
// written straight to Out_file the way the serial main loop does, once
// every chunk before it has been written (or the writing has stopped).
void Run::stream(std::size_t number, off_t begin, std::size_t first_line, Slot &slot)
{
    bool go = false;
    {
        std::unique_lock lock(mutex_);
        wait_copying(lock, [&] { return (written_ == number && !placing_.on) || stopped_; });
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

// True unless the kernel gives no huge pages at all: copies from many
// threads into a file mapped in small pages wait on each other longer than
// one thread's writes take.
bool huge_pages_at_all()
{
    std::FILE *file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "re");
    if (!file)
        return false;
    char line[128] = "";
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    return read && !std::strstr(line, "[never]");
}

// Chunks are placed into the output file, when asked, if it is a
// regular file that ends where the output begins (nothing of it past that
// is left to keep), is not opened for appending, can be opened again for
// reading and writing to be mapped, is not the input, the kernel has huge
// pages, and a thread can take the signals.
bool Run::start_placing(bool place)
{
    if (!place)
        return false;
    struct stat in, out;
    const int flags = fcntl(out_, F_GETFL);
    if (flags < 0 || (flags & O_APPEND) || (flags & O_ACCMODE) == O_RDONLY || fstat(out_, &out) != 0 ||
        !S_ISREG(out.st_mode) || fstat(fd_, &in) != 0 || (in.st_dev == out.st_dev && in.st_ino == out.st_ino))
        return false;
    const off_t base = lseek(out_, 0, SEEK_CUR);
    if (base < 0 || base != out.st_size || !huge_pages_at_all())
        return false;
    off_t most = std::numeric_limits<off_t>::max();
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < static_cast<rlim_t>(most))
        most = static_cast<off_t>(limit.rlim_cur);
    int fd = -1;
    if ((flags & O_ACCMODE) == O_RDWR) {
        fd = fcntl(out_, F_DUPFD_CLOEXEC, 0);
    } else {
        const std::string self = "/proc/self/fd/" + std::to_string(out_);
        struct stat again;
        fd = open(self.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0 && (fstat(fd, &again) != 0 || again.st_dev != out.st_dev || again.st_ino != out.st_ino)) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return false;
    if (!watch_signals_while_placing(leave_prefix, this)) {
        close(fd);
        return false;
    }
    std::lock_guard lock(mutex_);
    placing_.on = true;
    placing_.fd = fd;
    placing_.base = placing_.reserved = base;
    placing_.most = most;
    return true;
}

// Once every copy is done: the file cut to the end of what was placed (the
// allocation ahead of it dropped) and Out_file's offset set there, as the
// writes would have left it.
void Run::finish_placing()
{
    for (char *window : placing_.windows)
        if (window)
            munmap(window, static_cast<std::size_t>(Window));
    placing_.windows.clear();
    {
        std::lock_guard lock(mutex_);
        if (placing_.on) {
            const off_t end = placing_.base + placed_end_;
            if (ftruncate(out_, end) != 0)
                fail_output(errno);
            lseek(out_, end, SEEK_SET);
            placing_.on = false;
        }
    }
    stop_watching_while_placing();
    close(placing_.fd);
    placing_.fd = -1;
}

// On a terminating signal, in the thread that took it: the copies under
// way finished, no other begun, and the file cut to the chunks placed in
// full from its start. The lock stays taken, so that nothing allocates the
// file again before the process ends.
void Run::leave_prefix(void *context)
{
    Run &run = *static_cast<Run *>(context);
    std::unique_lock lock(run.mutex_);
    run.signalled_ = true;
    run.changed_.wait(lock, [&] { return run.copying_ == 0; });
    if (run.placing_.on && ftruncate(run.out_, run.placing_.base + run.placed_end_) != 0) {
        // the process ends all the same
    }
    lock.release();
}

// The file allocated up to `size`: ahead by Reserve_step when it can be,
// else just so far; never past the file size limit, where a write must
// meet it as one run's write does.
bool Run::reserve(off_t size)
{
    if (size <= placing_.reserved)
        return true;
    if (size > placing_.most)
        return false;
    off_t ahead = std::min(std::max(size, placing_.reserved + Reserve_step), placing_.most);
    for (;;) {
        if (fallocate(placing_.fd, 0, placing_.reserved, ahead - placing_.reserved) == 0) {
            placing_.reserved = ahead;
            return true;
        }
        if (errno == EINTR)
            continue;
        if (ahead == size)
            return false;
        ahead = size;
    }
}

// The mapping of window `w`, in huge pages where the kernel gives them for
// a file: copies into small pages from many threads wait on each other in
// the page cache. Null when it cannot be mapped.
char *Run::window(off_t w)
{
    const auto index = static_cast<std::size_t>(w);
    if (index >= placing_.windows.size())
        placing_.windows.resize(index + 1, nullptr);
    if (!placing_.windows[index]) {
        void *at = mmap(nullptr, static_cast<std::size_t>(Window), PROT_READ | PROT_WRITE, MAP_SHARED,
                        placing_.fd, w * Window);
        if (at == MAP_FAILED)
            return nullptr;
        madvise(at, static_cast<std::size_t>(Window), MADV_HUGEPAGE);
        placing_.windows[index] = static_cast<char *>(at);
    }
    return placing_.windows[index];
}

// Gives chunk `number` its place after the chunks placed before it, and
// hands it to the workers to be copied there. False, with nothing handed
// out, when the file cannot take it there.
bool Run::place(Slot &slot, std::size_t number)
{
    const auto size = static_cast<off_t>(slot.out.size());
    const off_t at = placing_.base + settled_end_;
    // the windows that every chunk placed so far has left behind
    for (const off_t placed = placing_.base + placed_end_;
         placing_.unmapped < placing_.windows.size() &&
         static_cast<off_t>(placing_.unmapped + 1) * Window <= placed;
         ++placing_.unmapped) {
        char *&done = placing_.windows[placing_.unmapped];
        if (done)
            munmap(done, static_cast<std::size_t>(Window));
        done = nullptr;
    }
    if (size > Window || !reserve(at + size))
        return false;
    if (size > 0) {
        const off_t in = at % Window;
        char *const to = window(at / Window);
        slot.first = static_cast<std::size_t>(std::min(size, Window - in));
        slot.to_next = slot.first < slot.out.size() ? window(at / Window + 1) : nullptr;
        if (!to || (slot.first < slot.out.size() && !slot.to_next))
            return false;
        slot.to = to + in;
    }
    settled_end_ += size;
    to_place_.push_back(number);
    changed_.notify_all();
    return true;
}

// From chunk `number` on, the output is written in order: once every
// chunk before it is placed, the file is cut where they end, and Out_file
// goes on from there. False, with the output failed, when it cannot.
bool Run::write_in_order_from(std::unique_lock<std::mutex> &lock, std::size_t number)
{
    wait_copying(lock, [&] { return written_ == number && copying_ == 0; });
    const off_t end = placing_.base + placed_end_;
    const bool cut = ftruncate(out_, end) == 0 && lseek(out_, end, SEEK_SET) == end;
    if (!cut) {
        fail_output(errno ? errno : EIO);
        stopped_ = true;
    }
    placing_.on = false;
    changed_.notify_all();
    return cut;
}

// Copies the first chunk waiting to be copied, if there is one and no
// signal has come: true when it did.
bool Run::copy_one(std::unique_lock<std::mutex> &lock)
{
    if (signalled_ || to_place_.empty())
        return false;
    const std::size_t number = to_place_.front();
    to_place_.pop_front();
    ++copying_;
    Slot &slot = slots_[number % slots_.size()];
    lock.unlock();
    if (slot.first > 0)
        std::memcpy(slot.to, slot.out.data(), slot.first);
    if (slot.first < slot.out.size())
        std::memcpy(slot.to_next, slot.out.data() + slot.first, slot.out.size() - slot.first);
    lock.lock();
    --copying_;
    slot.placed = true;
    retire_placed();
    changed_.notify_all();
    return true;
}

// Waits until `ready`, copying chunks meanwhile.
template <class Ready> void Run::wait_copying(std::unique_lock<std::mutex> &lock, Ready ready)
{
    while (!ready())
        if (!copy_one(lock))
            changed_.wait(lock);
}

// The chunks placed in full from the start make room for more.
void Run::retire_placed()
{
    while (written_ < taken_) {
        Slot &slot = slots_[written_ % slots_.size()];
        if (!slot.placed)
            break;
        slot.placed = slot.done = false;
        placed_end_ += static_cast<off_t>(slot.out.size());
        ++written_;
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

// The program's thread: each chunk's output, once it is done and in the
// chunks' order, given its place in the file for a worker to copy it
// there, or written.
void Run::write_all()
{
    for (std::size_t number = 0;; ++number) {
        Slot &slot = slots_[number % slots_.size()];
        {
            std::unique_lock lock(mutex_);
            // (until chunk `number` is taken, its slot may hold the one
            // before it, placed and waiting to be copied)
            const auto streaming = [&] { return number < taken_ && slot.streamed && placing_.on; };
            wait_copying(lock, [&] {
                return (number < taken_ && slot.done) || streaming() || ((cut_all_ || stopped_) && number == taken_);
            });
            if (streaming()) {
                // the rest goes straight into the file, after what is placed
                const bool cut = write_in_order_from(lock, number);
                wait_copying(lock, [&] { return slot.done; });
                if (!cut)
                    return;
            }
            if (number == taken_)
                return;  // every chunk has been written
            if (placing_.on) {
                if (slot.failed) {
                    fail_output(ENOMEM);
                    stopped_ = true;
                    changed_.notify_all();
                    return;
                }
                if (place(slot, number)) {
                    if (!slot.read_error)
                        continue;
                    In_error = slot.read_error;
                    stopped_ = true;
                    changed_.notify_all();
                    return;
                }
                if (!write_in_order_from(lock, number))
                    return;
            }
        }
        bool go_on = !slot.failed && !slot.write_error && write_out(slot.out);
        if (slot.failed)
            fail_output(ENOMEM);
        if (slot.write_error)
            fail_output(slot.write_error);
        if (slot.read_error) {
            In_error = slot.read_error;
            go_on = false;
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

bool Run::translate(int jobs, bool place)
{
    const std::size_t chunks = static_cast<std::size_t>(end_ - next_) / chunk_ + 1;
    // What the program printed on standard output before goes first.
    if (Out_file == STDOUT_FILENO)
        std::fflush(stdout);
    const bool placing = start_placing(place);
    const int threads = placing ? jobs : workers_beside_the_writer(jobs);
    std::vector<std::thread> workers;
    try {
        workers.reserve(static_cast<std::size_t>(threads));
        for (int j = 0; j < threads && workers.size() < chunks; ++j)
            workers.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
        // as many workers as could be started
    }
    if (workers.empty()) {
        if (placing)
            finish_placing();
        return false;
    }
    write_all();
    {
        std::unique_lock lock(mutex_);
        stopped_ = true;
        sequenced_ = true;
        changed_.notify_all();
        wait_copying(lock, [&] { return to_place_.empty() && copying_ == 0; });
    }
    for (std::thread &worker : workers)
        worker.join();
    if (placing)
        finish_placing();
    return true;
}

}  // namespace

bool translate_in_parallel(int jobs, bool place, const textalk::DataOptions &data)
{
    struct stat in;
    if (jobs <= 1 || !no_ultra || debug || isatty(Out_file) == 1 || fstat(In_file, &in) != 0 ||
        !S_ISREG(in.st_mode))
        return false;
    // Standard input may have been read into already.
    const off_t begin = lseek(In_file, 0, SEEK_CUR);
    if (begin < 0 || begin >= in.st_size)
        return false;
    Run run(In_file, begin, in.st_size, jobs, data);
    if (!run.translate(jobs, place))
        return false;
    // The input has been read as far as one run would have read it.
    lseek(In_file, run.read_to(), SEEK_SET);
    return true;
}
