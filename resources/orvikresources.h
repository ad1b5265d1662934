#pragma once

// Registers the compiled-in resources (images, translation catalogues and the
// application icon). The bundles live in a static library, so the program
// and the tests call this once at start-up to keep them linked in; calling it
// again does nothing more.
void OrvikInitResources();
