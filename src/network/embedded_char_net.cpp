// Building the embedded character network.
//
// Building
//   create_embedded_char_net
//
// Notes
//   1. The stored training parameters (learning rate, cascade lists, rprop
//      values, ...) are written for completeness of the network record; the
//      library never trains, and nothing reads them.
//   2. The input layer keeps FANN_LINEAR with steepness 0 on every neuron,
//      its bias included (that is what FANN gives input neurons).  Every
//      neuron of the other layers, their biases included, carries the
//      symmetric sigmoid with steepness 0.6.
//   3. FANN writes its errors to stderr unless told otherwise; a library must
//      not, so the error log is switched off before anything else happens.
#include "network/embedded_char_net.h"

#include <cstring>

namespace anpr {

namespace {

const fann_activationfunc_enum cascade_functions[] = {FANN_SIGMOID,       FANN_SIGMOID_SYMMETRIC,
                                                      FANN_GAUSSIAN,      FANN_GAUSSIAN_SYMMETRIC,
                                                      FANN_ELLIOT,        FANN_ELLIOT_SYMMETRIC,
                                                      FANN_SIN_SYMMETRIC, FANN_COS_SYMMETRIC,
                                                      FANN_SIN,           FANN_COS};
const fann_type cascade_steepnesses[] = {0.25f, 0.5f, 0.75f, 1.0f};

void store_parameters(struct fann *ann) {
    fann_set_learning_rate(ann, 0.1f);
    fann_set_learning_momentum(ann, 0.15f);
    fann_set_training_algorithm(ann, FANN_TRAIN_INCREMENTAL);
    fann_set_train_error_function(ann, FANN_ERRORFUNC_TANH);
    fann_set_train_stop_function(ann, FANN_STOPFUNC_MSE);
    fann_set_bit_fail_limit(ann, 0.35f);
    fann_set_cascade_output_change_fraction(ann, 0.01f);
    fann_set_cascade_output_stagnation_epochs(ann, 12);
    fann_set_cascade_candidate_change_fraction(ann, 0.01f);
    fann_set_cascade_candidate_stagnation_epochs(ann, 12);
    fann_set_cascade_candidate_limit(ann, 1000.0f);
    fann_set_cascade_weight_multiplier(ann, 0.4f);
    fann_set_cascade_max_out_epochs(ann, 150);
    fann_set_cascade_min_out_epochs(ann, 50);
    fann_set_cascade_max_cand_epochs(ann, 150);
    fann_set_cascade_min_cand_epochs(ann, 50);
    fann_set_cascade_num_candidate_groups(ann, 2);
    fann_set_quickprop_decay(ann, -0.0001f);
    fann_set_quickprop_mu(ann, 1.75f);
    fann_set_rprop_increase_factor(ann, 1.2f);
    fann_set_rprop_decrease_factor(ann, 0.5f);
    fann_set_rprop_delta_min(ann, 0.0f);
    fann_set_rprop_delta_max(ann, 50.0f);
    fann_set_rprop_delta_zero(ann, 0.1f);
}

}  // namespace

struct fann *create_embedded_char_net() {
    struct fann *ann = fann_create_standard(char_net_layers, char_net_inputs, char_net_hidden,
                                            char_net_hidden, char_net_outputs);
    if (ann == nullptr) return nullptr;
    fann_set_error_log(reinterpret_cast<struct fann_error *>(ann), nullptr);

    store_parameters(ann);
    fann_set_cascade_activation_functions(ann, const_cast<fann_activationfunc_enum *>(cascade_functions),
                                          sizeof cascade_functions / sizeof cascade_functions[0]);
    fann_set_cascade_activation_steepnesses(ann, const_cast<fann_type *>(cascade_steepnesses),
                                            sizeof cascade_steepnesses / sizeof cascade_steepnesses[0]);
    // The setters above report a failed reallocation only through the
    // network's error code.
    if (fann_get_errno(reinterpret_cast<struct fann_error *>(ann)) != FANN_E_NO_ERROR) {
        fann_destroy(ann);
        return nullptr;
    }

    // Every neuron of layers 2 to 4, bias included (note 2).
    for (struct fann_layer *layer = ann->first_layer + 1; layer != ann->last_layer; ++layer) {
        for (struct fann_neuron *n = layer->first_neuron; n != layer->last_neuron; ++n) {
            n->activation_function = FANN_SIGMOID_SYMMETRIC;
            n->activation_steepness = char_net_steepness;
        }
    }

    if (ann->total_neurons != char_net_neurons || ann->total_connections != char_net_connections ||
        ann->weights == nullptr) {
        fann_destroy(ann);
        return nullptr;
    }
    std::memcpy(ann->weights, embedded_char_net_weights, sizeof(float) * char_net_connections);
    return ann;
}

}  // namespace anpr
