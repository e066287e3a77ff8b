#pragma once

// The home connect benchmark keeps its app, signed in, between its repetitions; main ends it
// before the application object goes.
void releaseHomeConnectRig();
