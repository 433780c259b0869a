/*
 * Process entry point, which leaves everything, including the exit status, to run.
 */
#include "desktop/main/run.h"

int main(int argc, char** argv) { return quillory::desktop::run(argc, argv); }
