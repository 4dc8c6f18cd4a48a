// The program's own application object runs these tests, so that errors
// leaving event handlers take the road they take in the program.

#include "RunTests.h"

#include "app/KymApplication.h"

int main(int argc, char** argv) { return runTests<KymApplication>(argc, argv); }
