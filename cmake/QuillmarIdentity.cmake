# The plug-in's identity: the one place for each value. juce_add_plugin and the AAX stand-in read these.
set(QUILLMAR_PRODUCT_NAME "QUILLMAR")
set(QUILLMAR_DESCRIPTION "QUILLMAR")
set(QUILLMAR_COMPANY_NAME "BRELLIX AUDIO")
set(QUILLMAR_COMPANY_WEBSITE "https://www.example.com/brellix-audio")
# A full IRI: LV2 writes it as the author's mailbox, and a bare address reads as a file path there.
set(QUILLMAR_COMPANY_EMAIL "mailto:support@example.com")
set(QUILLMAR_BUNDLE_ID "com.BRELLIXAUDIO.QUILLMAR")
set(QUILLMAR_VERSION "${PROJECT_VERSION}")
set(QUILLMAR_MANUFACTURER_CODE "Brlx")
set(QUILLMAR_PLUGIN_CODE "Qlmr")
set(QUILLMAR_LV2_URI "https://www.example.com/brellix-audio/plugins/QUILLMAR")
