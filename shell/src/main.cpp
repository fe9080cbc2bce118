/*
 * The process exit status is whatever tarvine::run() returns.
 */
#include "app/run.hpp"

int main() {
    return tarvine::run();
}
