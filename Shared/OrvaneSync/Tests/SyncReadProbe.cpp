// sync-read-probe <file> <reads>: prints "ready", then reads the positions
// record <file> <reads> times through the coordinated reader, printing for
// each read "ok <items>" when it decodes and "bad" when it does not, and
// ends when stdin closes or the reads are done.
#include "OrvaneSync/SyncIO.h"
#include "OrvaneSync/SyncPositions.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: sync-read-probe <file> <reads>\n";
        return 2;
    }
    const std::filesystem::path file = argv[1];
    const long reads = std::strtol(argv[2], nullptr, 10);
    std::cout << "ready" << std::endl;
    for (long i = 0; i < reads; ++i) {
        const auto record = orvane::sync::SyncIO::read<orvane::sync::SyncPositions>(file);
        if (record)
            std::cout << "ok " << record->items.size() << std::endl;
        else
            std::cout << "bad" << std::endl;
    }
    return 0;
}
