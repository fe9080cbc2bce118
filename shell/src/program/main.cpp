/*
 * Hands the whole program to tarvine::run, which returns only when GTK cannot start.
 */
#include "run.hpp"

int main() {
    return tarvine::run();
}
