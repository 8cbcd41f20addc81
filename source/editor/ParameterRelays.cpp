/*
 * Builds the editor's page relays and their parameter attachments from parameterRelayTable. Both
 * lists keep the table's order, so index i of the relays, of the attachments and of the table all
 * refer to one parameter. withRelayOptions folds every relay's settings into the web view's
 * options. This must happen before the view is made; the attachments are created afterwards from
 * the same relay list.
 */
#include "editor/ParameterRelays.h"

namespace tessavine
{

ParameterRelayList createRelays()
{
    ParameterRelayList relays;
    relays.reserve (parameterRelayTable.size());

    for (const auto& row : parameterRelayTable)
    {
        // The switch covers all three kinds, so each row adds exactly one relay and relay i
        // matches row i.
        switch (row.kind)
        {
            case RelayKind::slider:   relays.push_back (std::make_unique<web::WebSliderRelay> (row.parameterId)); break;
            case RelayKind::comboBox: relays.push_back (std::make_unique<web::WebComboBoxRelay> (row.parameterId)); break;
            case RelayKind::toggle:   relays.push_back (std::make_unique<web::WebToggleButtonRelay> (row.parameterId)); break;
        }
    }

    return relays;
}

web::WebBrowserComponent::Options withRelayOptions (web::WebBrowserComponent::Options options,
                                                    const ParameterRelayList& relays)
{
    // Options are taken and returned by value, so each relay's settings are chained onto the
    // result of the one before.
    for (const auto& relay : relays)
        options = options.withOptionsFrom (*relay);

    return options;
}

ParameterAttachmentList createParameterAttachments (juce::AudioProcessorValueTreeState& parameters,
                                                    const ParameterRelayList& relays)
{
    jassert (relays.size() == parameterRelayTable.size());

    ParameterAttachmentList attachments;
    attachments.reserve (relays.size());

    // Bounded by both sizes, so a mismatched list cannot be read past its end in a release build,
    // where the assert above does nothing.
    for (size_t i = 0; i < relays.size() && i < parameterRelayTable.size(); ++i)
    {
        const auto& row = parameterRelayTable[i];
        auto* parameter = parameters.getParameter (row.parameterId);
        std::unique_ptr<web::WebParameterAttachment> attachment;

        // A missing parameter or a relay of the wrong type leaves the attachment empty, but an
        // entry is still pushed below so that the indexes stay aligned with the relays.
        if (parameter != nullptr)
        {
            switch (row.kind)
            {
                case RelayKind::slider:
                    if (auto* r = dynamic_cast<web::WebSliderRelay*> (relays[i].get()))
                        attachment = std::make_unique<web::WebSliderParameterAttachment> (*parameter, *r, nullptr);
                    break;
                case RelayKind::comboBox:
                    if (auto* r = dynamic_cast<web::WebComboBoxRelay*> (relays[i].get()))
                        attachment = std::make_unique<web::WebComboBoxParameterAttachment> (*parameter, *r, nullptr);
                    break;
                case RelayKind::toggle:
                    if (auto* r = dynamic_cast<web::WebToggleButtonRelay*> (relays[i].get()))
                        attachment = std::make_unique<web::WebToggleButtonParameterAttachment> (*parameter, *r, nullptr);
                    break;
            }
        }

        attachments.push_back (std::move (attachment));
    }

    return attachments;
}

} // namespace tessavine
