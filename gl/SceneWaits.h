// Waiting for each scene the render ends, where the driver's own threads need it.
//
// llvmpipe hands each scene to rasteriser threads that signal its fence under the fence's lock,
// while the drawing thread, looking for a scene to reuse, reads the fence's count without that
// lock: it can see the count complete, reuse the scene and free the fence before the last
// rasteriser has let the lock go, whose unlock then writes into freed memory. A scene waited for
// with glFinish as soon as it is ended is waited for under the fence's lock, so by the time the
// render reuses it every rasteriser has let go. A GPU driver waits for nothing.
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
// where scenes are waited for.
void EndScene();
