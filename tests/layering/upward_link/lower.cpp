// The lower layer, which takes a function of the layer above it.
int zephUpperLayerFunction();

int zephLowerLayerFunction() {
  return zephUpperLayerFunction() + 1;
}
