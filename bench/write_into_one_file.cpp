// How fast threads can put 1.68 GB into one new file, 3.4 MB at a time,
// each piece at its own offset: with pwrite, or by copying into a shared
// mapping of the file (grown with ftruncate or allocated with fallocate
// first, in small pages or in huge pages). Beside them, as a floor, the
// same copies into memory of the program's own (memory, memory-huge; FILE
// is then not used). Not built with the project:
//   g++ -O2 -std=c++20 -pthread bench/write_into_one_file.cpp -o build/write-into-one-file
//   build/write-into-one-file pwrite|map-truncate|map-allocate|map-allocate-huge|memory|memory-huge THREADS FILE
// (the file is made anew; remove it between runs).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: %s pwrite|map-truncate|map-allocate|map-allocate-huge|memory|memory-huge THREADS FILE\n",
                     argv[0]);
        return 2;
    }
    const std::string how = argv[1];
    const int threads = std::atoi(argv[2]);
    const std::size_t piece = 3400000, pieces = (std::size_t{1680} << 20) / piece, total = pieces * piece;
    const int fd = open(argv[3], O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || threads < 1) {
        std::perror(argv[3]);
        return 1;
    }
    std::vector<char> text(piece + 1);
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i * 7 % 26);

    const auto start = std::chrono::steady_clock::now();
    const bool mapped = how != "pwrite";
    const bool memory = how.rfind("memory", 0) == 0;
    char *map = nullptr;
    if (memory) {
        void *at = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) {
            std::perror("mmap");
            return 1;
        }
        madvise(at, total, how == "memory-huge" ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
        map = static_cast<char *>(at);
    } else if (mapped) {
        if (how == "map-truncate" ? ftruncate(fd, static_cast<off_t>(total)) != 0
                                  : fallocate(fd, 0, 0, static_cast<off_t>(total)) != 0) {
            std::perror("growing the file");
            return 1;
        }
        void *at = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (at == MAP_FAILED) {
            std::perror("mmap");
            return 1;
        }
        if (how == "map-allocate-huge")
            madvise(at, total, MADV_HUGEPAGE);
        map = static_cast<char *>(at);
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        const std::vector<char> own = text;  // each thread copies from its own memory
        for (std::size_t n; (n = next++) < pieces;) {
            const char *from = own.data() + n % 2;
            if (mapped)
                std::memcpy(map + n * piece, from, piece);
            else if (pwrite(fd, from, piece, static_cast<off_t>(n * piece)) != static_cast<ssize_t>(piece))
                std::perror("pwrite");
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(work);
    for (std::thread &w : workers)
        w.join();
    const auto copied = std::chrono::steady_clock::now();
    if (map)
        munmap(map, total);
    close(fd);
    const auto closed = std::chrono::steady_clock::now();
    std::printf("%-18s %2d threads: %.3f s, then unmapped and closed in %.3f s\n", how.c_str(), threads,
                std::chrono::duration<double>(copied - start).count(),
                std::chrono::duration<double>(closed - copied).count());
}
