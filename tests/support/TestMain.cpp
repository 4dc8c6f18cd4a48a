// main() of every test executable that brings none of its own.

#include "RunTests.h"

#include <QApplication>

int main(int argc, char** argv) { return runTests<QApplication>(argc, argv); }
