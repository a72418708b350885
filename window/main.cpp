// vornbench: the window of the test bench.
#include <cstdio>

#include "window/tform1.h"
#include "app/program_cells.h"
#include "runner/address_check.h"
#include "classlib/exception.h"
#include "runner/run_routine.h"

int main(int argc, char* argv[]) {
  char message[kReachMessageSize];
  if (!ProgramAddressesInReach(message)) {
    std::fprintf(stderr, "vornbench: %s\n", message);
    return 1;
  }
  LoadProcessControlWord();

  TApplication Application(argc, argv);
  try {
    Application.Initialize();
    Application.CreateForm(Form1);
    Application.Run();
  } catch (const Exception& error) {
    Application.ShowException(error);
  }
  return 0;
}
