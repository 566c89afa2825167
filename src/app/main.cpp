/*
 * Program entry: start-up, the run and the exit status all come from run().
 */
#include "app/run.h"

int main() { return kestrova::app::run(); }
