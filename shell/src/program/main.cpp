#include "program/run.hpp"

int main() {
    return tarvine::run();
}
