// A program planted under a system program's name: it only notes that it
// ran, in the file NEMTA_FAKE_MARKS names.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* marks = getenv("NEMTA_FAKE_MARKS");
  FILE* f = marks ? fopen(marks, "a") : nullptr;
  if (f) {
    fprintf(f, "ran %s\n", argc > 0 ? argv[0] : "?");
    fclose(f);
  }
  return 0;
}
