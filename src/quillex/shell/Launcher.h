#pragma once

// The whole life of the quillex process: hands links and files to a running instance,
// or starts the application and runs its event loop. Returns the exit status.
int runQuillex(int& argc, char** argv);
