#pragma once

// Looks for the image format plugins on a worker thread, once, at start. The first image file a
// process reads looks for them first (some 15 ms), and whichever screen reads it on the GUI
// thread would hold a frame back that long; an image read while the worker looks waits for it.
void findImageFormatsOnWorker();
