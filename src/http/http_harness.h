// For harnesses only: the parts of the server that a fuzzing harness drives from
// inside, one connection served on a socket of its own (serveConnection, with the
// body budget its context holds) and the padded buffer that bodies are read into.
// The program's own code goes through http.h alone.
#pragma once

#include "http/body_budget.h"
#include "http/http_connection.h"
#include "http/padded_buffer.h"
