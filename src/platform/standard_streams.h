// Standard output and standard error: written byte for byte, and shown as UTF-8 by a
// console. Linux writes bytes as they are, and its terminals take UTF-8; Windows' C
// library would write each line feed as a carriage return and a line feed, and its
// consoles show their own code page.
//
// Call once at start-up, before any thread is started.
#pragma once

namespace photo_scorer {

void writeStandardStreamsAsBytes();

// Makes a console the program writes to show the UTF-8 it is sent.
void showUtf8OnConsole();

}  // namespace photo_scorer
