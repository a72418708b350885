// vornbench: the window of the test bench. The reach check comes first; the
// rest of the start-up runs when the window is first shown (FormShow).
#include <cstdio>

#include "app/program_cells.h"
#include "classlib/exception.h"
#include "runner/address_check.h"
#include "window/tform1.h"

int main(int argc, char* argv[]) {
  char message[kReachMessageSize];
  if (!ProgramAddressesInReach(message)) {
    std::fprintf(stderr, "vornbench: %s\n", message);
    return 1;
  }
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
