// The HTTP handlers of the service and the process-wide references they read.
#pragma once

#include <string_view>

#include "cache/cache.h"
#include "scorer/scorer.h"
#include "http/http_exchange.h"
#include "shell/wire_types.h"

// Set once by start-up, before the listener exists; only read afterwards, so the
// handlers read them without a lock. Never released.
inline Cache* processCache = nullptr;
inline Scorer* processScorer = nullptr;

// "/health": 200, "Content-Type: text/plain", body "ok". The body is not read.
void handleHealth(ResponseWriter& writer, HttpRequest& request);

// "/score": reads the body as a ScoreRequest (400 "bad request" when it cannot be
// read) and answers one result per photo.
void handleScore(ResponseWriter& writer, HttpRequest& request);

// "/shutdown": 200 with an empty body; once that reply is handed to the socket the
// process ends at once with status 0, closing nothing.
void handleShutdown(ResponseWriter& writer, HttpRequest& request);

// "Content-Type: application/json" and the response as compact JSON with a line
// feed, written at once with status 200.
void writeJSON(ResponseWriter& writer, const ScoreResponse& response);
