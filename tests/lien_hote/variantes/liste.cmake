# The variants of the header the driver is built against (variante.cmake
# says what each changes), native and for Windows.
set(variantes_lien_hote chaines comptes_int comptes_long convention gestionnaire_long attente_long objets
    sans_extern_c ensemble)
