// What users outside src/client (the benchmarks) take from the client: starting the
// photo-scorer service as a process of its own (ServiceProcess) and talking to a
// service over HTTP (ServiceConnection, ServiceReply, splitHostPort). Each header
// says which threads may call it.
#pragma once

#include "client/service_connection.h"
#include "client/service_process.h"
