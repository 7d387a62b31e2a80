// platform: what the operating system does differently from one system to another,
// behind small interfaces, so that each system has a file of its own beside the
// others (NAME_posix.cpp on Linux). It sits at the bottom beside common, whose
// error values it uses, and knows nothing of HTTP, photos or the cache.
//
//   runtime_library.h  shared libraries loaded at run time and their functions;
//                      an environment variable's default set before a load
//   freed_memory.h     the allocator's setting that keeps freed memory for reuse
//   page_mappings.h    mappings of whole pages that grow without copying
//   open_file_limit.h  the limit of open files, read and raised
//   signals.h          the broken-pipe signal ignored; the signals that ask a
//                      program to end, taken on a thread of their own
//   sha256_digest.h    SHA-256 from the system's cryptography library
//   files.h            files named by UTF-8 paths: opened for reading, looked at
//                      (kind, size, modification time, identity)
//   read_file.h        whole files read into memory
//   directories.h      folders made by UTF-8 paths, with their missing parents, at
//                      the mode asked for; the folder part of a path
//   path_syntax.h      how a path's text divides into a root and parts
//   null_device.h      the name of the file that reads as empty
//   socket_wait.h      a wait for a socket to be ready, with a time limit
//   standard_streams.h standard output and error written byte for byte, and
//                      shown as UTF-8 by a console
//   program_arguments.h the command line's arguments in UTF-8
//   child_process.h    a program started as a child that ends with this one
//   running_program.h  the path of the running program's own file
//   user_folders.h     the user's cache folder
//   folder_walk.h      canonical paths, and a folder walked entry by entry
//   sidecar_file.h     a small file beside another, read and replaced atomically
//   output_file.h      the user's output files opened for writing
//
// Threads: see each header; the functions that change process-wide settings run
// once at start-up, before any thread is started.
#pragma once

#include "platform/child_process.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/folder_walk.h"
#include "platform/freed_memory.h"
#include "platform/null_device.h"
#include "platform/open_file_limit.h"
#include "platform/output_file.h"
#include "platform/page_mappings.h"
#include "platform/path_syntax.h"
#include "platform/program_arguments.h"
#include "platform/read_file.h"
#include "platform/running_program.h"
#include "platform/runtime_library.h"
#include "platform/sha256_digest.h"
#include "platform/sidecar_file.h"
#include "platform/signals.h"
#include "platform/socket_wait.h"
#include "platform/standard_streams.h"
#include "platform/user_folders.h"
