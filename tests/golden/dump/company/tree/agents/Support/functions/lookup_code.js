export default (args) => {
  return args.phone;
};
