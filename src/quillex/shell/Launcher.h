#pragma once

// The start of the quillex process: the policy that holds for the whole process, and the
// process's life.
namespace Launcher {

// Everything process-wide the program settles once, before its application object and
// before any thread runs (libraries read the environment from their own threads, so it is
// changed only here): no session bus launched, the decoding bound for large pictures, the
// allocator's policy, the web engine's graphics API and Chromium flags, and the handling of
// the web engine's start-up messages. The web layer, loaded after the first paint, finds
// all of it in place. Programs that link the web layer in (tests, benchmarks, quillex-tool)
// call it first too, so that they run as the program does. Later calls do nothing.
void settleProcess();

// The whole life of the quillex process: hands links and files to a running instance,
// or starts the application and runs its event loop. Returns the exit status.
int run(int& argc, char** argv);

} // namespace Launcher
