// Tests of the embedded character network: shape, connection order, stored
// parameters and independence of two builds.
#include <floatfann.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "network/embedded_char_net.h"

namespace anpr {
namespace {

// Passes each network to fann_destroy, so every test frees its build even when an ASSERT returns
// early.
struct net_deleter {
    void operator()(struct fann *ann) const { fann_destroy(ann); }
};
using net_ptr = std::unique_ptr<struct fann, net_deleter>;

// The layer counts with biases give 243 + 33 + 33 + 33 = 342 neurons: 242 inputs, two hidden
// layers of 32, 32 outputs, and one bias for each layer.
TEST(EmbeddedCharNet, HasTheLayerShape) {
    net_ptr ann(create_embedded_char_net());
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(fann_get_num_input(ann.get()), 242u);
    EXPECT_EQ(fann_get_num_output(ann.get()), 32u);
    // 342 neurons with every bias; FANN's getter leaves out the unused bias
    // of the output layer.
    EXPECT_EQ(ann->total_neurons, 342u);
    EXPECT_EQ(fann_get_total_neurons(ann.get()), 341u);
    // Each non-bias neuron takes one connection from every neuron of the layer before, bias
    // included: 243 * 32 + 33 * 32 + 33 * 32 = 7776 + 1056 + 1056 = 9888.
    EXPECT_EQ(fann_get_total_connections(ann.get()), 9888u);
    EXPECT_EQ(fann_get_num_layers(ann.get()), 4u);
    unsigned layers[4] = {};
    fann_get_layer_array(ann.get(), layers);
    EXPECT_EQ(layers[0], 242u);
    EXPECT_EQ(layers[1], 32u);
    EXPECT_EQ(layers[2], 32u);
    EXPECT_EQ(layers[3], 32u);
    EXPECT_EQ(fann_get_network_type(ann.get()), FANN_NETTYPE_LAYER);
}

// Connections are grouped by destination neuron, then run through the sources in order, and the
// k-th weight must equal entry k of the embedded table.
TEST(EmbeddedCharNet, ConnectionsRunSourceBySourceWithTheBiasLast) {
    net_ptr ann(create_embedded_char_net());
    ASSERT_NE(ann, nullptr);
    std::vector<struct fann_connection> conn(9888);
    fann_get_connection_array(ann.get(), conn.data());
    // Layer starts (neuron numbers, bias included): 0, 243, 276, 309; the
    // bias of each layer is its last neuron.
    const unsigned first[4] = {0, 243, 276, 309};
    // Sizes count the bias, so the loop over n stops one short, because a bias neuron takes no
    // connections.
    const unsigned size[4] = {243, 33, 33, 33};
    size_t k = 0;
    // Layer 1 alone yields 32 targets of 243 sources each, covering k from 0 to 7775 before the
    // hidden-to-hidden block begins.
    for (int layer = 1; layer < 4; ++layer)
        for (unsigned n = 0; n + 1 < size[layer]; ++n)
            for (unsigned s = 0; s < size[layer - 1]; ++s, ++k) {
                ASSERT_EQ(conn[k].to_neuron, first[layer] + n) << k;
                ASSERT_EQ(conn[k].from_neuron, first[layer - 1] + s) << k;
                ASSERT_EQ(conn[k].weight, embedded_char_net_weights[k]) << k;
            }
    EXPECT_EQ(k, 9888u);
    // The last connection of the last output comes from layer 3's bias (308).
    EXPECT_EQ(conn[9887].from_neuron, 308u);
    // 340 is 309 + 31, the last real output neuron; 341 would be the output layer's bias.
    EXPECT_EQ(conn[9887].to_neuron, 340u);
}

// The input layer, bias included, is linear with steepness 0 and takes no connections. Every later
// neuron uses the symmetric sigmoid with steepness 0.6.
TEST(EmbeddedCharNet, NeuronsCarryTheirActivations) {
    net_ptr ann(create_embedded_char_net());
    ASSERT_NE(ann, nullptr);
    struct fann_layer *layer = ann->first_layer;
    for (struct fann_neuron *n = layer->first_neuron; n != layer->last_neuron; ++n) {
        EXPECT_EQ(n->activation_function, FANN_LINEAR);
        EXPECT_EQ(n->activation_steepness, 0.0f);
        EXPECT_EQ(n->last_con - n->first_con, 0u);
    }
    // FANN's last_layer points one past the final layer, so this loop covers both hidden layers
    // and the output layer.
    for (++layer; layer != ann->last_layer; ++layer) {
        for (struct fann_neuron *n = layer->first_neuron; n != layer->last_neuron; ++n) {
            EXPECT_EQ(n->activation_function, FANN_SIGMOID_SYMMETRIC);
            EXPECT_FLOAT_EQ(n->activation_steepness, 0.6f);
        }
        // The bias neuron has no connections.
        EXPECT_EQ((layer->last_neuron - 1)->last_con - (layer->last_neuron - 1)->first_con, 0u);
    }
}

// The training and cascade settings travel with the built network; the test samples one entry of
// each cascade array, plus the array lengths.
TEST(EmbeddedCharNet, StoresTheTrainingParameters) {
    net_ptr ann(create_embedded_char_net());
    ASSERT_NE(ann, nullptr);
    struct fann *a = ann.get();
    EXPECT_FLOAT_EQ(fann_get_learning_rate(a), 0.1f);
    EXPECT_FLOAT_EQ(fann_get_learning_momentum(a), 0.15f);
    EXPECT_EQ(fann_get_training_algorithm(a), FANN_TRAIN_INCREMENTAL);
    EXPECT_EQ(fann_get_train_error_function(a), FANN_ERRORFUNC_TANH);
    EXPECT_EQ(fann_get_train_stop_function(a), FANN_STOPFUNC_MSE);
    EXPECT_FLOAT_EQ(fann_get_bit_fail_limit(a), 0.35f);
    EXPECT_EQ(fann_get_cascade_activation_functions_count(a), 10u);
    EXPECT_EQ(fann_get_cascade_activation_functions(a)[9], FANN_COS);
    EXPECT_EQ(fann_get_cascade_activation_steepnesses_count(a), 4u);
    EXPECT_FLOAT_EQ(fann_get_cascade_activation_steepnesses(a)[0], 0.25f);
    EXPECT_EQ(fann_get_cascade_num_candidate_groups(a), 2u);
    EXPECT_FLOAT_EQ(fann_get_rprop_delta_max(a), 50.0f);
    EXPECT_FLOAT_EQ(fann_get_quickprop_mu(a), 1.75f);
}

TEST(EmbeddedCharNet, TwoBuildsAreEqualAndIndependent) {
    net_ptr a(create_embedded_char_net()), b(create_embedded_char_net());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Distinct weight pointers show that each build owns its own array, which the next lines
    // confirm by writing to one and reading the other.
    ASSERT_NE(a->weights, b->weights);
    for (unsigned i = 0; i < 9888; ++i) ASSERT_EQ(a->weights[i], b->weights[i]) << i;
    // Changing one leaves the other alone, and both run.
    a->weights[0] += 1.0f;
    EXPECT_EQ(b->weights[0], embedded_char_net_weights[0]);
    std::vector<float> input(242, 0.5f);
    // With every input at 0.5, the outputs must be finite and inside [-1, 1], the range of the
    // symmetric sigmoid.
    const float *out = fann_run(b.get(), input.data());
    ASSERT_NE(out, nullptr);
    for (int k = 0; k < 32; ++k) {
        EXPECT_TRUE(std::isfinite(out[k]));
        EXPECT_GE(out[k], -1.0f);
        EXPECT_LE(out[k], 1.0f);
    }
}

TEST(EmbeddedCharNet, WeightTableIsTrainedData) {
    // A table of zeros or of non-finite values would build but read nothing.
    double abs_sum = 0.0;
    int zeros = 0;
    // The loop uses char_net_connections as the table length. It requires fewer than 10 zero
    // weights and a mean magnitude above 0.05.
    for (unsigned i = 0; i < char_net_connections; ++i) {
        ASSERT_TRUE(std::isfinite(embedded_char_net_weights[i])) << i;
        abs_sum += std::fabs(embedded_char_net_weights[i]);
        zeros += embedded_char_net_weights[i] == 0.0f;
    }
    EXPECT_LT(zeros, 10);
    EXPECT_GT(abs_sum / char_net_connections, 0.05);
}

}  // namespace
}  // namespace anpr
