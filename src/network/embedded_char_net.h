// The character network the library carries inside itself.
//
// Building
//   create_embedded_char_net    the trained network, built from the weight
//                               table compiled into the library
//
// Identity
//   embedded_char_net_date, embedded_char_net_description
//
// Notes
//   1. The network is a FANN layer network 242 -> 32 -> 32 -> 32 with a bias
//      neuron at the end of every layer, symmetric sigmoid activations of
//      steepness 0.6 and 9,888 connections.  Output i belongs to symbol i of
//      "ABCDEFGHJKLMNPRSTVWXYZ0123456789".
//   2. The weights are ours: tools/train_char_net renders the symbols, trains
//      the network and writes char_net_weights.inc beside this file.  The
//      table is data; nothing here reads a file at run time.
//   3. The builder goes through FANN's public interface (create, then set
//      the activations, the stored parameters and the weights).  FANN's own
//      layout of a layer network puts the weights in exactly the order of
//      the table (neuron by neuron, source by source, bias last); the tests
//      check it through fann_get_connection_array.
#pragma once

#include <floatfann.h>

namespace anpr {

constexpr unsigned char_net_layers = 4;
constexpr unsigned char_net_inputs = 242;  // the 22 x 11 grid, row by row
constexpr unsigned char_net_hidden = 32;
constexpr unsigned char_net_outputs = 32;        // one per alphabet symbol
constexpr unsigned char_net_neurons = 342;       // 243 + 33 + 33 + 33, biases included
constexpr unsigned char_net_connections = 9888;  // 32 x 243 + 32 x 33 + 32 x 33
constexpr float char_net_steepness = 0.6f;

// The trained weights in FANN connection order (char_net_connections floats).
extern const float embedded_char_net_weights[];
extern const char embedded_char_net_date[];
extern const char embedded_char_net_description[];

// Builds the network.  Returns a network owned by the caller (free it with
// fann_destroy), or null when memory runs out; no partly built network is
// left behind.
struct fann *create_embedded_char_net();

}  // namespace anpr
