// The scroll pipe's legend: what every symbol, column and row of the picture
// means. Each line ends with the marker "SPIPE".
#pragma once

// Prints the legend on standard output and installs the queue-row labels.
void print_legend();
