// Waiting for each scene the render ends, where the driver's own threads need it.
//
// llvmpipe hands each scene to rasteriser threads that signal its fence under the fence's lock,
// while the drawing thread reads the fence's count without that lock: it can see the count
// complete and free the fence (reusing its scene, or at the next scene's flush) before the last
// rasteriser has let the lock go, whose unlock then writes into freed memory. So each scene is
// waited for with glFinish as soon as it is ended, and the thread keeps the scene's fence (through
// a sync object) until its next scene is complete: a rasteriser finishes one scene, unlock
// included, before it starts the next. A GPU driver waits for nothing.
#pragma once

// Whether `renderer` contains `word`, case aside; false for a missing name.
bool RendererNameContains(const char* renderer, const char* word);

// Whether each scene must be waited for on the renderer called `renderer` (GL_RENDERER): true
// for llvmpipe (and a layer drawing through it), and when the name is missing.
bool WaitsForEachScene(const char* renderer);

// Records the answer for `renderer` for the whole process; global setup calls it once it knows
// the renderer. Until then every scene is waited for.
void DecideSceneWaits(const char* renderer);

// Whether scenes are waited for now.
bool ScenesAreWaitedFor();

// Called right after a draw, a clear or a blit into a target: waits until the driver has done it,
// and lets the previous scene's fence go, where scenes are waited for.
void EndScene();
