// A program for process tests: sleeps for the number of seconds given (fractions allowed).
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 0.0;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return 0;
}
