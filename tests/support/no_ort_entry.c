/* A shared library that loads fine but exports no OrtGetApiBase. */
__attribute__((visibility("default"))) int notOnnxRuntime(void) { return 0; }
